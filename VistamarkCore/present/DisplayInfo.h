#pragma once
#include <QRectF>

#include <cstdint>

namespace vm {

// One display connected when a drawing was stored.
struct DisplayInfo {
  uint32_t displayId = 0;
  int64_t index = 0;  // position in the screen list, 0 = primary
  QRectF bounds;      // global points
  double scale = 1;   // pixels per point

  bool operator==(const DisplayInfo&) const = default;
};

}  // namespace vm
