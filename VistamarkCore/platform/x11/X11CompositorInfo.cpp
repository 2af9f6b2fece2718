/*
 * Tells whether a compositing manager is running by asking the X server who owns the screen's
 * compositor selection. The constructor opens a connection and interns the selection's atom once;
 * isCompositing() then asks afresh on each call, under the mutex.
 */
#include "platform/x11/X11CompositorInfo.h"
#include "platform/x11/X11Connection.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace vm {
namespace {
}  // namespace

X11CompositorInfo::X11CompositorInfo() {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection_)) return;
  // The selection is per screen: DISPLAY ":0.1" gives "_NET_WM_CM_S1".
  std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
  XcbReply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(connection_,
                            xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.c_str()),
                            nullptr),
      &free);
  if (atom) selection_ = atom->atom;
}

X11CompositorInfo::~X11CompositorInfo() {
  if (connection_) xcb_disconnect(connection_);
}

bool X11CompositorInfo::isCompositing() const {
  std::lock_guard lock(mutex_);
  // After a failed construction the answer is false, as if no compositor ran.
  if (!connection_ || xcb_connection_has_error(connection_) || selection_ == XCB_ATOM_NONE)
    return false;
  XcbReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_),
                                    nullptr),
      &free);
  return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace vm
