#pragma once
// Follows single windows through the X server's notifications on a connection of its own, read
// by the main thread's event loop: StructureNotify and PropertyChange on the client window, and
// StructureNotify on the window manager's frame around it (a frame move reaches the client only
// as the manager's synthetic notice, which not every manager sends). Create and use it on the
// main thread.
#include <xcb/xcb.h>

#include <QRectF>

#include <map>
#include <memory>
#include <optional>

#include "platform/WindowWatcher.h"

class QSocketNotifier;

namespace vm {

class X11WindowWatcher : public WindowWatcher, public std::enable_shared_from_this<X11WindowWatcher> {
 public:
  X11WindowWatcher();
  ~X11WindowWatcher() override;

  std::unique_ptr<WindowWatch> watch(int64_t windowId, Handler moved) override;

 private:
  struct Entry {
    xcb_window_t window = XCB_NONE;
    xcb_window_t frame = XCB_NONE;  // the window itself when it has no frame
    Handler moved;
    std::optional<QRectF> lastBounds;
  };
  class Watch;

  bool open();
  void end(int id);
  // Sets this connection's event masks on `window` after the watches that remain; false when
  // the window does not exist.
  bool selectEvents(xcb_window_t window);
  xcb_window_t frameOf(xcb_window_t window) const;
  void readEvents();
  void report(int id);

  xcb_connection_t* connection_ = nullptr;
  bool failed_ = false;
  xcb_atom_t wmStateAtom_ = XCB_ATOM_NONE;
  xcb_atom_t netWmStateAtom_ = XCB_ATOM_NONE;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::map<int, Entry> entries_;
  int nextId_ = 1;
};

}  // namespace vm
