/*
 * Opens the shared X connection, hands it out to one thread at a time and offers small request
 * helpers on it. tryAcquire() and acquire() both lock the mutex, let ensureOpen() open or replace
 * the session, drop leftover events and return a Guard that keeps the lock. ensureOpen() stores a
 * session only once its screen, atoms and extension flags are filled in, so a Guard does not
 * expose a half-built one. The X11Session methods rely on the caller holding that Guard.
 */
#include "platform/x11/X11Connection.h"

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <sys/shm.h>

#include <cstring>
#include <utility>

#include "platform/PlatformError.h"

namespace vm {

namespace {

// Ties an atom's protocol name to the X11Atoms field that receives it, so ensureOpen() can request
// and store them all in a loop. A new atom needs a field in X11Atoms and a row in this table.
struct AtomName {
  xcb_atom_t X11Atoms::*member;
  const char* name;
};

constexpr AtomName kAtomNames[] = {
    {&X11Atoms::utf8String, "UTF8_STRING"},
    {&X11Atoms::compoundText, "COMPOUND_TEXT"},
    {&X11Atoms::wmState, "WM_STATE"},
    {&X11Atoms::netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
    {&X11Atoms::netClientList, "_NET_CLIENT_LIST"},
    {&X11Atoms::netClientListStacking, "_NET_CLIENT_LIST_STACKING"},
    {&X11Atoms::netActiveWindow, "_NET_ACTIVE_WINDOW"},
    {&X11Atoms::netRestackWindow, "_NET_RESTACK_WINDOW"},
    {&X11Atoms::netWmPid, "_NET_WM_PID"},
    {&X11Atoms::netWmName, "_NET_WM_NAME"},
    {&X11Atoms::netWmState, "_NET_WM_STATE"},
    {&X11Atoms::netWmStateSkipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR"},
    {&X11Atoms::netWmWindowType, "_NET_WM_WINDOW_TYPE"},
    {&X11Atoms::typeDesktop, "_NET_WM_WINDOW_TYPE_DESKTOP"},
    {&X11Atoms::typeDock, "_NET_WM_WINDOW_TYPE_DOCK"},
    {&X11Atoms::typeToolbar, "_NET_WM_WINDOW_TYPE_TOOLBAR"},
    {&X11Atoms::typeMenu, "_NET_WM_WINDOW_TYPE_MENU"},
    {&X11Atoms::typeUtility, "_NET_WM_WINDOW_TYPE_UTILITY"},
    {&X11Atoms::typeSplash, "_NET_WM_WINDOW_TYPE_SPLASH"},
    {&X11Atoms::typeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
    {&X11Atoms::typeDropdownMenu, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"},
    {&X11Atoms::typePopupMenu, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
    {&X11Atoms::typeTooltip, "_NET_WM_WINDOW_TYPE_TOOLTIP"},
    {&X11Atoms::typeNotification, "_NET_WM_WINDOW_TYPE_NOTIFICATION"},
    {&X11Atoms::typeCombo, "_NET_WM_WINDOW_TYPE_COMBO"},
    {&X11Atoms::typeDnd, "_NET_WM_WINDOW_TYPE_DND"},
    {&X11Atoms::typeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
    {&X11Atoms::gtkApplicationId, "_GTK_APPLICATION_ID"},
    {&X11Atoms::xrootpmapId, "_XROOTPMAP_ID"},
    {&X11Atoms::glimmerpadTimestamp, "_GLIMMERPAD_TIMESTAMP"},
};

// Indexed by the core protocol's error code, 0 to 17, so the order must not change.
const char* const kErrorNames[] = {
    "Success",  "BadRequest", "BadValue",    "BadWindow",         "BadPixmap",
    "BadAtom",  "BadCursor",  "BadFont",     "BadMatch",          "BadDrawable",
    "BadAccess", "BadAlloc",  "BadColormap", "BadGContext",       "BadIDChoice",
    "BadName",  "BadLength",  "BadImplementation"};

// Drops queued events and asynchronous errors: nothing on this connection reads them, except the
// PropertyNotify that serverTime() looks for.
void drainEvents(xcb_connection_t* c) {
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) free(event);
}

}  // namespace

// The cookie must come from a "_checked" request; the error of an unchecked one goes to the event
// queue instead, where drainEvents() discards it.
std::optional<QString> X11Session::check(xcb_void_cookie_t cookie) const {
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  if (!error) return std::nullopt;
  QString text = errorText(error);
  free(error);
  return text;
}

QString X11Session::errorText(const xcb_generic_error_t* error) {
  if (!error) return QStringLiteral("X request failed");
  // Code 3 with major opcode 20 and minor 0 gives "BadWindow (request 20.0)". Codes past the
  // table, such as those of extensions, are shown as a number.
  QString name = error->error_code < std::size(kErrorNames)
                     ? QString::fromLatin1(kErrorNames[error->error_code])
                     : QStringLiteral("X error %1").arg(error->error_code);
  return QStringLiteral("%1 (request %2.%3)")
      .arg(name)
      .arg(error->major_code)
      .arg(error->minor_code);
}

bool X11Session::sync() {
  // The server handles a connection's requests in order, so the reply to this cheap query shows
  // that all earlier ones were processed. Errors of unchecked requests are dropped with the events
  // and do not make the result false.
  auto focus = xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection),
                                                  nullptr));
  drainEvents(connection);
  return focus != nullptr && !xcb_connection_has_error(connection);
}

xcb_timestamp_t X11Session::serverTime() {
  // The helper window is made on the first call and kept for the session's life. It is not mapped,
  // and serves only to receive property events.
  if (helperWindow == XCB_NONE) {
    xcb_window_t window = xcb_generate_id(connection);
    // The values must follow the order of the mask bits: override-redirect first, then the event
    // mask.
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    auto cookie = xcb_create_window_checked(
        connection, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
        XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // check() returns a text on failure, so this branch is the error case. helperWindow stays
    // unset and the next call tries again.
    if (check(cookie)) return XCB_CURRENT_TIME;
    helperWindow = window;
  }
  // Older notifications must go first, or one of them could supply a stale time if the append
  // below brings none.
  drainEvents(connection);
  // A zero-length append changes nothing but makes the server report its time in PropertyNotify.
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, helperWindow, atoms.glimmerpadTimestamp,
                      XCB_ATOM_CARDINAL, 32, 0, nullptr);
  // The reply comes after the event, so once it is here the event is queued.
  auto focus = xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection),
                                                  nullptr));
  xcb_timestamp_t time = XCB_CURRENT_TIME;
  // Reading the focus reply has already brought the event into xcb's queue, so looking at the
  // queue without touching the socket is enough. Without a matching event the result stays
  // XCB_CURRENT_TIME.
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection)) {
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
      auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
      if (notify->window == helperWindow) time = notify->time;
    }
    free(event);
  }
  return time;
}

void X11Session::sendRootMessage(xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1,
                                 uint32_t d2, uint32_t d3, uint32_t d4) {
  // xcb sends 32 bytes of event; the struct is exactly that size.
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  event.data.data32[0] = d0;
  event.data.data32[1] = d1;
  event.data.data32[2] = d2;
  event.data.data32[3] = d3;
  event.data.data32[4] = d4;
  // The event goes to the root window, while event.window names the window it is about; the
  // substructure masks are what bring it to the window manager. The request is only buffered here
  // and leaves with the next flush or round trip, such as sync().
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

X11Connection& X11Connection::shared() {
  // Never destroyed: a capture on another thread may still run while the process exits, and the
  // kernel closes the socket anyway.
  static X11Connection* instance = new X11Connection();
  return *instance;
}

// This still waits for the mutex; an empty result means only that no display could be opened. The
// mutex is not recursive, so a thread that already holds a Guard must not ask for another.
std::optional<X11Connection::Guard> X11Connection::tryAcquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ensureOpen()) return std::nullopt;
  drainEvents(session_->connection);
  return Guard(std::move(lock), session_.get());
}

X11Connection::Guard X11Connection::acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ensureOpen()) throw PlatformError(failure_);
  drainEvents(session_->connection);
  // The Guard's plain session pointer stays valid because session_ is replaced only under the
  // mutex, whose lock moves into the Guard.
  return Guard(std::move(lock), session_.get());
}

void X11Connection::close() {
  if (!session_) return;
  // The segment's address and the connection are both held in the session, so they are released
  // before it is reset.
  if (session_->shm.address) shmdt(session_->shm.address);
  xcb_disconnect(session_->connection);
  session_.reset();
}

bool X11Connection::ensureOpen() {
  if (session_ && !xcb_connection_has_error(session_->connection)) return true;
  close();  // a broken connection (server gone) is replaced by a fresh one

  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    failure_ = QStringLiteral("Cannot open X display: DISPLAY is not set");
    return false;
  }
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(display, &screenNumber);  // sockets are close-on-exec
  if (xcb_connection_has_error(c)) {
    // xcb_connect() returns an object even when it fails, and that object must be released too.
    xcb_disconnect(c);
    failure_ = QStringLiteral("Cannot open X display \"%1\"").arg(QString::fromLocal8Bit(display));
    return false;
  }
  xcb_screen_t* screen = nullptr;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem; xcb_screen_next(&it), ++i) {
    if (i == screenNumber) screen = it.data;
  }
  if (!screen) {
    xcb_disconnect(c);
    failure_ = QStringLiteral("Cannot open X display \"%1\": no such screen")
                   .arg(QString::fromLocal8Bit(display));
    return false;
  }

  auto session = std::make_unique<X11Session>();
  session->connection = c;
  session->screen = screen;
  session->root = screen->root;

  // Atoms and extension versions in one round trip.
  std::vector<xcb_intern_atom_cookie_t> atomCookies;
  for (const AtomName& atom : kAtomNames) {
    // The 0 asks the server to create a missing atom, so names no other client has used yet get a
    // value as well.
    atomCookies.push_back(xcb_intern_atom(c, 0, std::strlen(atom.name), atom.name));
  }
  // Prefetching sends all the extension queries before present() waits for the first answer. The
  // data it then returns belongs to xcb's cache and must not be freed.
  xcb_prefetch_extension_data(c, &xcb_randr_id);
  xcb_prefetch_extension_data(c, &xcb_composite_id);
  xcb_prefetch_extension_data(c, &xcb_xfixes_id);
  xcb_prefetch_extension_data(c, &xcb_shm_id);
  xcb_prefetch_extension_data(c, &xcb_res_id);
  auto present = [c](xcb_extension_t* ext) {
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(c, ext);
    return reply && reply->present;
  };
  bool randr = present(&xcb_randr_id), composite = present(&xcb_composite_id),
       xfixes = present(&xcb_xfixes_id), shm = present(&xcb_shm_id), res = present(&xcb_res_id);
  xcb_randr_query_version_cookie_t randrCookie{};
  xcb_composite_query_version_cookie_t compositeCookie{};
  xcb_xfixes_query_version_cookie_t xfixesCookie{};
  xcb_shm_query_version_cookie_t shmCookie{};
  xcb_res_query_version_cookie_t resCookie{};
  // Only extensions that are present are asked for their version, since xcb shuts the whole
  // connection down on a request to a missing one.
  if (randr) randrCookie = xcb_randr_query_version(c, 1, 5);
  if (composite) compositeCookie = xcb_composite_query_version(c, 0, 4);
  if (xfixes) xfixesCookie = xcb_xfixes_query_version(c, 4, 0);  // required before any XFixes call
  if (shm) shmCookie = xcb_shm_query_version(c);
  if (res) resCookie = xcb_res_query_version(c, 1, 2);

  for (size_t i = 0; i < atomCookies.size(); ++i) {
    auto reply = xcbReply(xcb_intern_atom_reply(c, atomCookies[i], nullptr));
    // An atom whose reply failed keeps the value XCB_NONE.
    if (reply) session->atoms.*(kAtomNames[i].member) = reply->atom;
  }
  if (randr) {
    auto reply = xcbReply(xcb_randr_query_version_reply(c, randrCookie, nullptr));
    // A server answering 1.4 sets hasRandr but not hasRandrMonitors; 1.5 sets both.
    session->hasRandr = reply && (reply->major_version > 1 || reply->minor_version >= 3);
    session->hasRandrMonitors = reply && (reply->major_version > 1 || reply->minor_version >= 5);
  }
  if (composite) {
    auto reply = xcbReply(xcb_composite_query_version_reply(c, compositeCookie, nullptr));
    session->hasComposite = reply && (reply->major_version > 0 || reply->minor_version >= 2);
  }
  if (xfixes) {
    auto reply = xcbReply(xcb_xfixes_query_version_reply(c, xfixesCookie, nullptr));
    session->hasXfixes = reply && reply->major_version >= 1;
  }
  if (shm) {
    auto reply = xcbReply(xcb_shm_query_version_reply(c, shmCookie, nullptr));
    session->hasShm = reply != nullptr;
  }
  if (res) {
    auto reply = xcbReply(xcb_res_query_version_reply(c, resCookie, nullptr));
    // Version 1.2 or later is needed here: 1.1 leaves the flag false.
    session->hasRes = reply && (reply->server_major > 1 || reply->server_minor >= 2);
  }
  // The failure paths above return before this point and leave session_ empty, so the next acquire
  // tries to open the display again.
  session_ = std::move(session);
  failure_.clear();
  return true;
}

}  // namespace vm
