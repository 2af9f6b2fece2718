#pragma once
// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
#include <xcb/xcb.h>

#include <mutex>

#include "platform/CompositorInfo.h"

namespace vm {

class X11CompositorInfo : public CompositorInfo {
 public:
  X11CompositorInfo();
  ~X11CompositorInfo() override;
  bool isCompositing() const override;

 private:
  mutable std::mutex mutex_;
  xcb_connection_t* connection_ = nullptr;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
};

}  // namespace vm
