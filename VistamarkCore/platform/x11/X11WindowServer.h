// NOTE TO THE DEVELOPER (x11 helper): RULES_PLACEHOLDER in your brief means: read /work/RULES-FOR-HELPERS.md now and follow it in full
// (it includes the rule about other implementations and the tests rule). Delete this note line.
#pragma once
#include "platform/WindowServer.h"

namespace vm {
// _NET_CLIENT_LIST_STACKING (reversed) with a window manager, query_tree children without one.
class X11WindowServer : public WindowServer {
 public:
  std::vector<WindowServerEntry> onScreenWindows() const override;
  std::optional<QRectF> windowBounds(uint32_t windowId) const override;
};
}  // namespace vm
