#pragma once
// The present sessions among the newest stored sessions, for the present toolbar's Load menu.
#include <cstdint>
#include <vector>

#include "present/SavedDrawing.h"

namespace vm {

// Of the `limit` newest sessions of every kind, the present ones, newest first.
std::vector<SavedDrawing> savedPresentDrawings(int64_t limit);

}  // namespace vm
