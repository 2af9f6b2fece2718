/*
 * Turns changes of the root window's active-window property into calls to subscribed handlers,
 * passing the process id of the window's owner. The first subscribe() runs start(), which opens
 * the connection, asks for property events, records the window active at that moment and hooks the
 * socket into the Qt event loop. From then on readEvents() empties the event queue and
 * activeWindowChanged() compares the property with lastActive_ to decide whether to notify.
 */
#include "platform/x11/X11ActivationMonitor.h"
#include "platform/x11/X11Connection.h"

#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>

#include "platform/PlatformLog.h"
#include "platform/x11/X11WindowOwner.h"

namespace vm {
namespace {
}  // namespace

X11ActivationMonitor::X11ActivationMonitor() = default;

X11ActivationMonitor::~X11ActivationMonitor() {
  // The notifier watches the connection's file descriptor, so it goes before xcb_disconnect()
  // closes that descriptor.
  notifier_.reset();
  if (connection_) xcb_disconnect(connection_);
}

int X11ActivationMonitor::subscribe(Handler handler) {
  // The notifier exists only after a successful start, so it doubles as the "running" flag. When
  // start() fails the handler is still stored and gets a valid id, but nothing calls it.
  if (!notifier_ && !start())
    PlatformLog::line(QStringLiteral("glimmerpad: cannot watch application activations (no X display)"));
  handlers_[nextId_] = std::move(handler);
  return nextId_++;
}

void X11ActivationMonitor::unsubscribe(int id) { handlers_.erase(id); }

bool X11ActivationMonitor::start() {
  if (connection_) return false;  // a failed start is not retried
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection_)) return false;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // With DISPLAY ":0.1" screenNumber is 1, so the iterator advances once and stops at the second
  // screen.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return false;
  root_ = it.data->root;

  const char* name = "_NET_ACTIVE_WINDOW";
  XcbReply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(connection_,
                            xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr),
      &free);
  if (!atom) return false;
  activeWindowAtom_ = atom->atom;

  // Event masks are per client: this connection's mask does not disturb anyone else's.
  uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // The events are requested before the property is read below: a change that falls between the
  // two steps is then queued instead of lost.
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);

  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
  // The window active now is the starting point, not an activation.
  XcbReply<xcb_get_property_reply_t> prop(
      xcb_get_property_reply(connection_,
                             xcb_get_property(connection_, 0, root_, activeWindowAtom_,
                                              XCB_ATOM_WINDOW, 0, 1),
                             nullptr),
      &free);
  if (prop && prop->format == 32 && xcb_get_property_value_length(prop.get()) >= 4)
    lastActive_ = *static_cast<xcb_window_t*>(xcb_get_property_value(prop.get()));
  // Waiting for the replies above can move events from the socket into xcb's own queue, where the
  // notifier does not see them, so the queue is emptied once by hand.
  readEvents();
  return true;
}

void X11ActivationMonitor::readEvents() {
  if (!connection_ || xcb_connection_has_error(connection_)) {
    // A broken socket stays readable, so an enabled notifier would fire without end.
    if (notifier_) notifier_->setEnabled(false);
    return;
  }
  bool changed = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
      auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
      if (notify->window == root_ && notify->atom == activeWindowAtom_) changed = true;
    }
    free(event);
  }
  // Several changes in one batch lead to one check, because the property only tells the latest
  // window.
  if (changed) activeWindowChanged();
}

void X11ActivationMonitor::activeWindowChanged() {
  XcbReply<xcb_get_property_reply_t> prop(
      xcb_get_property_reply(connection_,
                             xcb_get_property(connection_, 0, root_, activeWindowAtom_,
                                              XCB_ATOM_WINDOW, 0, 1),
                             nullptr),
      &free);
  if (!prop || prop->format != 32 || xcb_get_property_value_length(prop.get()) < 4) return;
  xcb_window_t window = *static_cast<xcb_window_t*>(xcb_get_property_value(prop.get()));
  // The property is rewritten on every focus change within one window too; only a new window
  // counts, and "no active window" is not an activation.
  if (window == XCB_WINDOW_NONE || (lastActive_ && *lastActive_ == window)) {
    // Storing "none" as well means that going from window A to none and back to A counts as a new
    // activation of A.
    lastActive_ = window;
    return;
  }
  lastActive_ = window;
  std::optional<int32_t> pid = x11WindowOwnerPid(connection_, window);
  // Replies above may have queued events the notifier will not announce again.
  QMetaObject::invokeMethod(notifier_.get(), [this] { readEvents(); }, Qt::QueuedConnection);
  // Without a known pid no handler is called, yet lastActive_ already holds the window, so
  // rewriting the property for it does not try again.
  if (!pid) return;
  auto handlers = handlers_;  // a handler may unsubscribe
  for (auto& [id, handler] : handlers) handler(*pid);
}

}  // namespace vm
