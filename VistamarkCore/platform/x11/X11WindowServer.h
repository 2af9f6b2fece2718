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
