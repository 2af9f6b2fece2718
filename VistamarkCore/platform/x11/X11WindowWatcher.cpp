/*
 * Turns X notifications into handler calls that carry a window's new bounds. watch() records an
 * entry, selects events on the client and its frame, and returns a Watch whose destruction calls
 * end(). When the connection becomes readable, readEvents() drains the queue, follows changed
 * frames and passes the touched entries to report(), which compares fresh bounds with the last
 * ones. Event masks are computed from entries_, so that map must be updated before selectEvents()
 * runs.
 */
#include "platform/x11/X11WindowWatcher.h"

#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/PlatformLog.h"
#include "platform/WindowServer.h"
#include "platform/x11/X11Connection.h"

namespace vm {

namespace {

constexpr uint32_t kClientMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
constexpr uint32_t kFrameMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
  auto reply = xcbReply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

class X11WindowWatcher::Watch : public WindowWatch {
 public:
  Watch(std::weak_ptr<X11WindowWatcher> owner, int id) : owner_(std::move(owner)), id_(id) {}
  // The weak pointer lets a Watch outlive its watcher: when the watcher is gone, lock() fails and
  // there is nothing left to end.
  ~Watch() override {
    if (auto owner = owner_.lock()) owner->end(id_);
  }

 private:
  std::weak_ptr<X11WindowWatcher> owner_;
  int id_;
};

X11WindowWatcher::X11WindowWatcher() = default;

X11WindowWatcher::~X11WindowWatcher() {
  // The notifier goes first because disconnecting closes the descriptor it listens on.
  notifier_.reset();
  if (connection_) xcb_disconnect(connection_);
}

// Connects on first use, so a watcher that is never asked for a window opens no connection. The
// atoms are interned here once and compared with each property event later.
bool X11WindowWatcher::open() {
  if (connection_ && !xcb_connection_has_error(connection_)) return true;
  if (failed_) return false;  // a failed open is not retried
  connection_ = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, so the error state is tested rather than the
  // pointer.
  if (xcb_connection_has_error(connection_)) {
    failed_ = true;
    PlatformLog::line(QStringLiteral("glimmerpad: cannot watch windows (no X display)"));
    return false;
  }
  wmStateAtom_ = intern(connection_, "WM_STATE");
  netWmStateAtom_ = intern(connection_, "_NET_WM_STATE");
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
  return true;
}

std::unique_ptr<WindowWatch> X11WindowWatcher::watch(int64_t windowId, Handler moved) {
  // X window ids are 32 bits wide, so anything outside 1 to UINT32_MAX is refused before the cast
  // could cut it down to some other window's id.
  if (windowId <= 0 || windowId > int64_t(UINT32_MAX) || !open()) return nullptr;
  const int id = nextId_++;
  Entry entry;
  entry.window = xcb_window_t(windowId);
  entry.moved = std::move(moved);
  // The entry must be in the map before selectEvents(), which builds the mask from the map. It is
  // taken out again when the window does not exist.
  entries_[id] = entry;
  if (!selectEvents(entry.window)) {
    entries_.erase(id);
    return nullptr;
  }
  entries_[id].frame = frameOf(entry.window);
  if (entries_[id].frame != entry.window) selectEvents(entries_[id].frame);
  entries_[id].lastBounds = WindowServer::shared() ? WindowServer::shared()->windowBounds(entry.window) : std::nullopt;
  // The replies above may have queued events the notifier will not announce again.
  QMetaObject::invokeMethod(notifier_.get(), [this] { readEvents(); }, Qt::QueuedConnection);
  return std::make_unique<Watch>(weak_from_this(), id);
}

void X11WindowWatcher::end(int id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  // A copy is needed because the erase destroys the entry, and the erase must come first so that
  // the masks below are computed without this watch.
  const Entry entry = it->second;
  entries_.erase(it);
  if (!connection_ || xcb_connection_has_error(connection_)) return;
  selectEvents(entry.window);
  if (entry.frame != entry.window) selectEvents(entry.frame);
  xcb_flush(connection_);
}

bool X11WindowWatcher::selectEvents(xcb_window_t window) {
  // Masks are per client: this connection's never disturb anyone else's, but several watches of
  // ours may share a window.
  uint32_t mask = 0;
  // The mask is the union of what the remaining entries need. If two watches share a window and
  // one ends, the other's bits stay set; when no entry is left the mask is 0 and the events stop.
  for (const auto& [id, entry] : entries_) {
    if (entry.window == window) mask |= kClientMask;
    if (entry.frame == window) mask |= kFrameMask;
  }
  // The checked request waits for the server's verdict. A null reply means there was no error,
  // hence the negated result.
  auto error = xcbReply(
      xcb_request_check(connection_, xcb_change_window_attributes_checked(connection_, window, XCB_CW_EVENT_MASK, &mask)));
  return !error;
}

// Climbs parent by parent and returns the last window below the root. For a client inside a frame
// that is a child of the root, the first step moves to the frame and the second finds the root
// above it, so the frame is returned. A top-level without a frame returns itself.
xcb_window_t X11WindowWatcher::frameOf(xcb_window_t window) const {
  xcb_window_t current = window;
  for (int depth = 0; depth < 32; ++depth) {
    auto tree = xcbReply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
    if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root) return current;
    current = tree->parent;
  }
  return current;
}

void X11WindowWatcher::readEvents() {
  if (!connection_ || xcb_connection_has_error(connection_)) {
    // A broken connection's descriptor can stay readable, which would make the notifier fire over
    // and over.
    if (notifier_) notifier_->setEnabled(false);
    return;
  }
  std::set<xcb_window_t> moved;       // windows whose place may have changed
  std::set<xcb_window_t> reparented;  // clients that got a new frame
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    // The top bit marks events sent by another client. Masking it off lets a window manager's
    // synthetic ConfigureNotify count like a real one.
    switch (event->response_type & 0x7f) {
      case XCB_CONFIGURE_NOTIFY:
        moved.insert(reinterpret_cast<xcb_configure_notify_event_t*>(event)->window);
        break;
      case XCB_MAP_NOTIFY:
        moved.insert(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
        break;
      case XCB_REPARENT_NOTIFY: {
        auto* notify = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
        reparented.insert(notify->window);
        moved.insert(notify->window);
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        // Maximising, full screen and iconic changes; titles and the like do not move windows.
        if (notify->atom == wmStateAtom_ || notify->atom == netWmStateAtom_) moved.insert(notify->window);
        break;
      }
      default:
        break;
    }
    free(event);
  }
  for (auto& [id, entry] : entries_) {
    if (!reparented.count(entry.window)) continue;
    const xcb_window_t oldFrame = entry.frame;
    entry.frame = frameOf(entry.window);
    // entry.frame already holds the new frame, so recomputing the old frame's mask drops this
    // entry's share and keeps that of other entries still inside it.
    if (oldFrame != entry.window) selectEvents(oldFrame);
    if (entry.frame != entry.window) selectEvents(entry.frame);
  }
  if (!reparented.empty()) xcb_flush(connection_);
  // Ids are collected first because a handler may start or end watches, which would change
  // entries_ in the middle of the loop. report() looks each id up again and ignores one that has
  // ended.
  std::vector<int> affected;
  for (const auto& [id, entry] : entries_) {
    if (moved.count(entry.window) || moved.count(entry.frame)) affected.push_back(id);
  }
  for (int id : affected) report(id);
}

void X11WindowWatcher::report(int id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  auto server = WindowServer::shared();
  const std::optional<QRectF> bounds = server ? server->windowBounds(it->second.window) : std::nullopt;
  // Several events of one move, or a property change that left the window in place, end here
  // without a call. Unknown bounds are not reported either, and lastBounds keeps its value.
  if (!bounds || bounds == it->second.lastBounds) return;
  it->second.lastBounds = bounds;
  const Handler handler = it->second.moved;  // the handler may end its own watch
  handler(*bounds);
}

}  // namespace vm
