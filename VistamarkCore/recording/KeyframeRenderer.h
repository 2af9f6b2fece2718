#pragma once
// The keyframe image of a significant change: the frame with every changed grid cell outlined
// in red (stronger for larger changes) and labelled with its difference in percent.
#include <QImage>

#include <vector>

#include "recording/RegionDiff.h"

namespace vm {

class KeyframeRenderer {
 public:
  KeyframeRenderer() = delete;

  // One image pixel per frame pixel.
  static QImage render(const QImage& frame, const std::vector<RegionDiff>& changedCells);
};

}  // namespace vm
