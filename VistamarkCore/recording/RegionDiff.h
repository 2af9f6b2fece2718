#pragma once
// One changed cell of the detection grid between two analysed frames.
#include <QRect>

#include <cstdint>

namespace vm {

struct RegionDiff {
  int64_t col = 0;          // 0 at the left
  int64_t row = 0;          // 0 at the top
  double diffPercent = 0;   // share of the cell's samples that changed, in percent
  QRect pixelRect;          // the cell in the frame's pixels, origin top-left

  bool operator==(const RegionDiff&) const = default;
};

}  // namespace vm
