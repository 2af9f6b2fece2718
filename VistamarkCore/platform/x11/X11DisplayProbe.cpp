#include "platform/x11/X11DisplayProbe.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace vm {

bool x11DisplayAnswers() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  const bool answers = connection && xcb_connection_has_error(connection) == 0;
  // xcb_connect always returns an object to release, failed or not.
  if (connection) xcb_disconnect(connection);
  return answers;
}

}  // namespace vm
