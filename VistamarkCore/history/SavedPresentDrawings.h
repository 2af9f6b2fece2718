#pragma once
// The present sessions among the newest stored sessions, for the present toolbar's Load menu.
#include <cstdint>
#include <vector>

#include "present/SavedDrawing.h"

namespace vm {

class StorageManager;

// Of the `limit` newest sessions of every kind in `storage`, the present ones, newest first.
std::vector<SavedDrawing> savedPresentDrawings(const StorageManager& storage, int64_t limit);

}  // namespace vm
