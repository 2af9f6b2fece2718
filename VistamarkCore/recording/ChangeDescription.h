#pragma once
// The sentence a timeline entry gives a change: where on the grid it happened and how large it
// was ("New activity in top-left area (3 cells changed).").
#include <QString>

#include <cstdint>
#include <vector>

#include "recording/RegionDiff.h"

namespace vm {

class ChangeDescription {
 public:
  ChangeDescription() = delete;

  // The area words of the changed cells joined by "-" (top-left, middle-center, center-right),
  // or "screen" when no band dominates.
  static QString area(const std::vector<RegionDiff>& cells);
  static QString describe(const std::vector<RegionDiff>& cells, int64_t cellCount, double averageDiff,
                          bool isMajor);
};

}  // namespace vm
