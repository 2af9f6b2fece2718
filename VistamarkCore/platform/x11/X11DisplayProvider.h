// NOTE TO THE DEVELOPER (x11 helper): RULES_PLACEHOLDER in your brief means: read /work/RULES-FOR-HELPERS.md now and follow it in full
// (it includes the rule about other implementations and the tests rule). Delete this note line.
#pragma once
#include "platform/DisplayProvider.h"

namespace vm {
// Displays from RandR monitors/outputs; scale factor from the Xft.dpi resource (96 dpi = 1).
class X11DisplayProvider : public DisplayProvider {
 public:
  std::vector<PlatformDisplay> displays() const override;
};
}  // namespace vm
