/*
 * Answers each permission question by trying the thing itself instead of reading a setting. The
 * two display probes open a short-lived connection, and a failed step or missing reply counts as
 * no. The two device probes gather a list of candidates and leave the verdict to deviceAccessOf.
 */
#include "platform/x11/X11PermissionProbes.h"
#include "platform/x11/X11Connection.h"

#include <QDir>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vm {
namespace {

struct Connection {
  // screenNumber's initializer runs before this body, so the number xcb_connect stores is not
  // reset to 0.
  Connection() { connection = xcb_connect(nullptr, &screenNumber); }
  ~Connection() {
    if (connection) xcb_disconnect(connection);
  }
  bool ok() const { return connection && !xcb_connection_has_error(connection); }
  // Call only after ok(): a failed connection has no setup data to walk.
  xcb_window_t root() const {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
  }
  xcb_connection_t* connection = nullptr;
  int screenNumber = 0;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  // The 1 asks for an existing atom only. A name nobody has interned gives none, which already
  // shows that no window manager has announced itself.
  XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr), &free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window that `window`'s _NET_SUPPORTING_WM_CHECK names, or none.
xcb_window_t supportingWindow(xcb_connection_t* c, xcb_window_t window, xcb_atom_t check) {
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, check, XCB_ATOM_WINDOW, 0, 1), nullptr),
      &free);
  // A missing property has type none, and a window id takes 4 bytes, so a shorter value must not
  // be read.
  if (!reply || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) < 4)
    return XCB_WINDOW_NONE;
  return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

bool X11PermissionProbes::canRecordScreen() {
  Connection x;
  if (!x.ok()) return false;
  xcb_window_t root = x.root();
  if (root == XCB_WINDOW_NONE) return false;
  // Reads one pixel with all planes; an X error leaves the reply null.
  XcbReply<xcb_get_image_reply_t> image(
      xcb_get_image_reply(x.connection,
                          xcb_get_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, 1, 1, ~0u),
                          nullptr),
      &free);
  return image != nullptr;
}

bool X11PermissionProbes::canControlWindows() {
  Connection x;
  if (!x.ok()) return false;
  // This reply belongs to the connection's cache and must not be freed.
  const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(x.connection, &xcb_test_id);
  if (!xtest || !xtest->present) return false;
  xcb_atom_t check = atom(x.connection, "_NET_SUPPORTING_WM_CHECK");
  if (check == XCB_ATOM_NONE) return false;
  // A window manager that left a stale property behind when it ended names a window that no
  // longer names itself.
  xcb_window_t wm = supportingWindow(x.connection, x.root(), check);
  // If the named window is gone, the second lookup fails and yields none, which cannot equal wm.
  return wm != XCB_WINDOW_NONE && supportingWindow(x.connection, wm, check) == wm;
}

DeviceAccess X11PermissionProbes::cameraAccess() {
  auto devices = CaptureDevices::shared();
  return deviceAccessOf(devices ? devices->availableCameras() : std::vector<CaptureDevice>{});
}

DeviceAccess X11PermissionProbes::microphoneAccess() {
  auto devices = CaptureDevices::shared();
  std::vector<CaptureDevice> microphones = devices ? devices->availableMicrophones() : std::vector<CaptureDevice>{};
  if (microphones.empty()) {
    const QDir snd(QStringLiteral("/dev/snd"));
    // Device nodes are neither regular files nor directories, so QDir lists them only with the
    // System filter. The pattern takes pcmC0D0c but not pcmC0D0p.
    for (const QString& node : snd.entryList({QStringLiteral("pcmC*D*c")}, QDir::System | QDir::Files)) {
      microphones.push_back({node, snd.filePath(node), CaptureDevice::Position::unspecified});
    }
  }
  return deviceAccessOf(microphones);
}

}  // namespace vm
