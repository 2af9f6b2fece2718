#pragma once
// Compares two frames on the detection grid of 8 columns by 6 rows. Every fourth pixel of every
// fourth row is sampled; a sample changed when its red, green or blue differs by more than 20;
// a cell changed when more than 2 % of its samples did. Cell bounds come from the previous
// frame's size in whole pixels, so the rightmost W mod 8 columns and bottom H mod 6 rows are
// never looked at, and a frame smaller than the grid never reports a change.
#include <QImage>

#include <cstdint>
#include <vector>

#include "recording/RegionDiff.h"

namespace vm {

class FrameComparison {
 public:
  FrameComparison() = delete;

  static constexpr int64_t kGridCols = 8;
  static constexpr int64_t kGridRows = 6;
  static constexpr int kSampleStep = 4;
  static constexpr int kChannelThreshold = 20;
  static constexpr double kCellThresholdPercent = 2.0;

  // The changed cells, row by row from the top, left to right within a row. A current frame of
  // another size is compared pixel for pixel at the same coordinates; samples it does not cover
  // are skipped.
  static std::vector<RegionDiff> diffFrames(const QImage& previous, const QImage& current);
};

}  // namespace vm
