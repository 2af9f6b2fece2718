#pragma once
#include "platform/DisplayProvider.h"

namespace vm {
// Displays from RandR monitors/outputs; scale factor from the Xft.dpi resource (96 dpi = 1).
class X11DisplayProvider : public DisplayProvider {
 public:
  std::vector<PlatformDisplay> displays() const override;
};
}  // namespace vm
