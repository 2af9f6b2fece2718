#pragma once
// Which process owns an X window. The X server's own record (X-Resource extension) is asked
// first, as a client cannot forge it; _NET_WM_PID of the window or one of its ancestors follows.
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace vm {

std::optional<int32_t> x11WindowOwnerPid(xcb_connection_t* connection, xcb_window_t window);

}  // namespace vm
