#pragma once
#include <QString>

#include <cstdint>

namespace vm {

// A stored present session as the toolbar's Load menu lists it.
struct SavedDrawing {
  QString dir;        // the session folder
  QString timeAgo;    // "5m ago"
  int64_t markCount = 0;
  QString appName;
};

}  // namespace vm
