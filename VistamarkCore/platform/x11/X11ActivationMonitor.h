#pragma once
// Watches _NET_ACTIVE_WINDOW on the root window through a connection of its own, read by the
// main thread's event loop. Create and use it on the main thread.
#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <optional>

#include "platform/ActivationMonitor.h"

class QSocketNotifier;

namespace vm {

class X11ActivationMonitor : public ActivationMonitor {
 public:
  X11ActivationMonitor();
  ~X11ActivationMonitor() override;

  int subscribe(Handler handler) override;
  void unsubscribe(int id) override;

 private:
  bool start();
  void readEvents();
  void activeWindowChanged();

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t activeWindowAtom_ = XCB_ATOM_NONE;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::optional<xcb_window_t> lastActive_;
  std::map<int, Handler> handlers_;
  int nextId_ = 1;
};

}  // namespace vm
