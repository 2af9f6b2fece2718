/*
 * Moves keyboard focus and waits for the server over the connection Qt itself uses, which keeps
 * these requests in order with Qt's own. The connection is looked up on every call, not stored.
 */
#include "platform/x11/X11NativeWindowControl.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vm {
namespace {

xcb_connection_t* qtConnection() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

void X11NativeWindowControl::giveKeyboardFocus(WId window) {
  xcb_connection_t* connection = qtConnection();
  if (!connection) return;
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window), XCB_CURRENT_TIME);
  xcb_flush(connection);
}

void X11NativeWindowControl::sync() {
  xcb_connection_t* connection = qtConnection();
  if (!connection) return;
  // The answer is dropped; waiting for it proves the server has handled everything sent earlier on
  // this connection.
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace vm
