/*
 * Gathers lists of client windows and the facts about each of them over one X session. Requests go
 * out in batches and their cookies are redeemed afterwards, so many windows cost few round trips.
 * The client lists come from the root's properties when a window manager proves to be alive, and
 * otherwise from the root's children. readWindowFacts() then turns raw property replies into typed
 * facts through the small helpers above it, with clientPids() filling in process ids that the
 * windows do not state themselves.
 */
#include "platform/x11/X11Windows.h"

#include <QByteArray>
#include <QList>

#include <xcb/res.h>

#include <algorithm>
#include <map>

#include "platform/WindowServer.h"
#include "platform/x11/CompoundText.h"

namespace vm {

namespace {

using PropertyReply = XcbReply<xcb_get_property_reply_t>;

// Only sends the request; the reply has to be taken later through takeProperty(). The length is in
// 32-bit units, so 256 asks for up to 1024 bytes.
xcb_get_property_cookie_t requestProperty(X11Session& s, xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type, uint32_t longs) {
  return xcb_get_property(s.connection, 0, window, property, type, 0, longs);
}

// Waits for the reply and folds an error and an unset property into the same null result. A
// property of another type than requested still gives a reply, but with an empty value.
PropertyReply takeProperty(X11Session& s, xcb_get_property_cookie_t cookie) {
  PropertyReply reply = xcbReply(xcb_get_property_reply(s.connection, cookie, nullptr));
  if (reply && reply->type == XCB_NONE) reply.reset();  // the property is not set
  return reply;
}

// Text properties (titles, WM_CLASS) are read whole up to this size, whatever a client stores.
constexpr uint32_t kMaxTextPropertyBytes = 64 * 1024;

// The property read again whole (up to `maxBytes`) when the first request got only its start:
// one more round trip, and only for the rare long values.
PropertyReply wholeProperty(X11Session& s, xcb_window_t window, xcb_atom_t property,
                            xcb_atom_t type, PropertyReply first, uint32_t maxBytes) {
  // bytes_after tells how much the first request left behind; 0 means the value is already
  // complete.
  if (!first || first->bytes_after == 0) return first;
  const uint64_t total =
      uint64_t(xcb_get_property_value_length(first.get())) + uint64_t(first->bytes_after);
  // Rounds up to whole 32-bit units. A WM_CLASS of 1500 bytes first yields 1024 with 476 left
  // over, so total is 1500 and the second request asks for 375 units. The cap of 65536 bytes gives
  // 16384 units.
  const uint32_t longs = uint32_t((std::min<uint64_t>(total, maxBytes) + 3) / 4);
  PropertyReply whole = takeProperty(s, requestProperty(s, window, property, type, longs));
  // If the window vanished or the property was removed between the two reads, the start that was
  // already received is used.
  return whole ? std::move(whole) : std::move(first);
}

// The QByteArray constructor copies the data, so the result stays valid after the reply is freed.
QByteArray bytesOf(const PropertyReply& reply) {
  if (!reply) return {};
  int length = xcb_get_property_value_length(reply.get());
  return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

std::vector<uint32_t> longsOf(const PropertyReply& reply) {
  std::vector<uint32_t> values;
  // Any other format would make the cast below read bytes or 16-bit values as 32-bit ones. Callers
  // see an empty vector, the same as for a missing property.
  if (!reply || reply->format != 32) return values;
  auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // The reply's value length is in bytes at this point, so 12 bytes make three values.
  int count = xcb_get_property_value_length(reply.get()) / 4;
  values.assign(data, data + count);
  return values;
}

// `utf8`: the property is UTF-8 whatever other type its owner gave it (_NET_* names).
std::optional<QString> textOf(X11Session& s, const PropertyReply& reply, bool utf8 = false) {
  // No value means that the property is missing or is not text. A property that is set but empty
  // goes on and is decoded as empty text.
  if (!reply || reply->format != 8) return std::nullopt;
  QByteArray bytes = bytesOf(reply);
  while (bytes.endsWith('\0')) bytes.chop(1);
  // A value typed COMPOUND_TEXT is that, even under a _NET_* name (xterm writes its titles so).
  if (reply->type == s.atoms.compoundText) return decodeCompoundText(bytes);
  if (utf8 || reply->type == s.atoms.utf8String) return QString::fromUtf8(bytes);
  return QString::fromLatin1(bytes);  // STRING is Latin-1
}

// The server lists children bottom to top, which is the stacking order that callers of
// stackingClients() rely on.
std::vector<xcb_window_t> rootChildren(X11Session& s) {
  auto tree = xcbReply(
      xcb_query_tree_reply(s.connection, xcb_query_tree(s.connection, s.root), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// Whether the root's check property (`rootCheck`) names a window that names itself, as a
// compliant window manager sets them.
bool managerAnswers(X11Session& s, const PropertyReply& rootCheck) {
  // The property on the root can outlive the manager that set it. A window that is gone, or that
  // does not name itself, therefore counts as no manager.
  auto root = longsOf(rootCheck);
  if (root.empty() || root[0] == XCB_NONE) return false;
  auto child = longsOf(takeProperty(
      s, requestProperty(s, root[0], s.atoms.netSupportingWmCheck, XCB_ATOM_WINDOW, 1)));
  return !child.empty() && child[0] == root[0];
}

X11ClientList clientsFromProperty(X11Session& s, xcb_atom_t preferred, xcb_atom_t fallback) {
  // The lists are asked for together with the manager's check, so that the answers come in one
  // wait instead of one after the other; they are used only when a manager answers.
  const auto rootCheck = requestProperty(s, s.root, s.atoms.netSupportingWmCheck, XCB_ATOM_WINDOW, 1);
  // The braces evaluate in order, so the preferred list is requested and later examined first.
  const auto lists = {requestProperty(s, s.root, preferred, XCB_ATOM_WINDOW, 1u << 20),
                      requestProperty(s, s.root, fallback, XCB_ATOM_WINDOW, 1u << 20)};
  const bool managed = managerAnswers(s, takeProperty(s, rootCheck));
  std::optional<std::vector<uint32_t>> found;
  for (auto cookie : lists) {
    auto reply = takeProperty(s, cookie);  // each is taken, used or not
    // The first list with the right format wins, even an empty one: a manager without clients
    // gives an empty managed list, not the root's children.
    if (managed && !found && reply && reply->format == 32) found = longsOf(reply);
  }
  if (found) return {true, std::move(*found)};
  // Marking the result as unmanaged tells callers that it may contain windows a manager would not
  // have listed, such as unmapped or override-redirect ones.
  return {false, rootChildren(s)};
}

}  // namespace

// Reads at most 4 MiB (1 << 20 units of four bytes) and does not check the format, so the caller
// must check the size before interpreting the bytes.
std::optional<QByteArray> readProperty(X11Session& s, xcb_window_t window, xcb_atom_t property,
                                       xcb_atom_t type) {
  auto reply = takeProperty(s, requestProperty(s, window, property, type, 1u << 20));
  if (!reply) return std::nullopt;
  return bytesOf(reply);
}

bool hasWindowManager(X11Session& s) {
  // A compliant window manager points the root at a child window that points at itself.
  return managerAnswers(s, takeProperty(
      s, requestProperty(s, s.root, s.atoms.netSupportingWmCheck, XCB_ATOM_WINDOW, 1)));
}

// If only the other list is set on the root, its order is used as it stands.
X11ClientList stackingClients(X11Session& s) {
  return clientsFromProperty(s, s.atoms.netClientListStacking, s.atoms.netClientList);
}

X11ClientList mappingOrderClients(X11Session& s) {
  return clientsFromProperty(s, s.atoms.netClientList, s.atoms.netClientListStacking);
}

// Works in two passes: the first sends eleven requests for each window, the second takes the
// replies in the same window order. Result i belongs to windows[i], and a window that vanished
// keeps its default facts apart from its id, so callers can pair input and output by index.
std::vector<X11WindowFacts> readWindowFacts(X11Session& s,
                                            const std::vector<xcb_window_t>& windows) {
  struct Cookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t pid, wmClass, netName, name, type, state, transient, gtkId;
  };
  const X11Atoms& a = s.atoms;
  std::vector<Cookies> cookies;
  cookies.reserve(windows.size());
  for (xcb_window_t w : windows) {
    // The order here must match the fields of Cookies, as the aggregate is filled by position and
    // the eight property cookies share one type.
    cookies.push_back({
        xcb_get_window_attributes(s.connection, w),
        xcb_get_geometry(s.connection, w),
        xcb_translate_coordinates(s.connection, w, s.root, 0, 0),
        requestProperty(s, w, a.netWmPid, XCB_ATOM_CARDINAL, 1),
        requestProperty(s, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256),
        requestProperty(s, w, a.netWmName, XCB_GET_PROPERTY_TYPE_ANY, 2048),
        requestProperty(s, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 2048),
        requestProperty(s, w, a.netWmWindowType, XCB_ATOM_ATOM, 64),
        requestProperty(s, w, a.netWmState, XCB_ATOM_ATOM, 64),
        requestProperty(s, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1),
        requestProperty(s, w, a.gtkApplicationId, XCB_GET_PROPERTY_TYPE_ANY, 256),
    });
  }

  // The atoms get their values at run time, so the mapping is a table built from the session's
  // atoms rather than a switch.
  const std::map<xcb_atom_t, X11WindowKind> kinds = {
      {a.typeDesktop, X11WindowKind::desktop},       {a.typeNormal, X11WindowKind::normal},
      {a.typeDialog, X11WindowKind::dialog},         {a.typeDock, X11WindowKind::floating},
      {a.typeToolbar, X11WindowKind::floating},      {a.typeMenu, X11WindowKind::floating},
      {a.typeUtility, X11WindowKind::floating},      {a.typeSplash, X11WindowKind::floating},
      {a.typeDropdownMenu, X11WindowKind::floating}, {a.typePopupMenu, X11WindowKind::floating},
      {a.typeTooltip, X11WindowKind::floating},      {a.typeNotification, X11WindowKind::floating},
      {a.typeCombo, X11WindowKind::floating},        {a.typeDnd, X11WindowKind::floating},
  };

  // Windows of the desktop itself rather than of an application.
  const std::map<xcb_atom_t, int> layers = {
      {a.typeDock, WindowServerEntry::kPanelLayer},         {a.typeMenu, WindowServerEntry::kPopUpLayer},
      {a.typeDropdownMenu, WindowServerEntry::kPopUpLayer}, {a.typePopupMenu, WindowServerEntry::kPopUpLayer},
      {a.typeTooltip, WindowServerEntry::kPopUpLayer},      {a.typeNotification, WindowServerEntry::kPopUpLayer},
      {a.typeCombo, WindowServerEntry::kPopUpLayer},        {a.typeDnd, WindowServerEntry::kPopUpLayer},
  };

  std::vector<X11WindowFacts> result(windows.size());
  std::vector<size_t> withoutPid;
  for (size_t i = 0; i < windows.size(); ++i) {
    X11WindowFacts& f = result[i];
    const Cookies& c = cookies[i];
    f.window = windows[i];
    auto attributes = xcbReply(xcb_get_window_attributes_reply(s.connection, c.attributes, nullptr));
    auto geometry = xcbReply(xcb_get_geometry_reply(s.connection, c.geometry, nullptr));
    auto origin = xcbReply(xcb_translate_coordinates_reply(s.connection, c.origin, nullptr));
    // Replies are taken even if the window turns out to be gone, because a reply that nobody
    // collects stays queued in the connection.
    PropertyReply pid = takeProperty(s, c.pid), wmClass = takeProperty(s, c.wmClass),
                  netName = takeProperty(s, c.netName), name = takeProperty(s, c.name),
                  type = takeProperty(s, c.type), state = takeProperty(s, c.state),
                  transient = takeProperty(s, c.transient), gtkId = takeProperty(s, c.gtkId);
    if (!attributes || !geometry || !origin) continue;  // vanished meanwhile
    const xcb_window_t w = windows[i];
    // The follow-up reads come after the check above, so no further round trips are spent on a
    // vanished window.
    wmClass = wholeProperty(s, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::move(wmClass),
                            kMaxTextPropertyBytes);
    netName = wholeProperty(s, w, a.netWmName, XCB_GET_PROPERTY_TYPE_ANY, std::move(netName),
                            kMaxTextPropertyBytes);
    name = wholeProperty(s, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, std::move(name),
                         kMaxTextPropertyBytes);
    gtkId = wholeProperty(s, w, a.gtkApplicationId, XCB_GET_PROPERTY_TYPE_ANY, std::move(gtkId),
                          kMaxTextPropertyBytes);
    f.exists = true;
    // Viewable is stricter than mapped: a mapped window inside an unmapped parent is not viewable.
    f.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    f.overrideRedirect = attributes->override_redirect != 0;
    f.inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
    f.visual = attributes->visual;
    // The geometry reply gives a position relative to the parent, which may be a frame. The place
    // therefore comes from translating the window's own (0, 0) to the root, and only the size is
    // taken from the geometry.
    f.rootRect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);

    auto pidValue = longsOf(pid);
    // Zero and values that do not fit a positive int32_t are treated as unset, and the window
    // joins those the server is asked about below.
    if (!pidValue.empty() && pidValue[0] > 0 && pidValue[0] <= 0x7fffffffu) {
      f.pid = static_cast<int32_t>(pidValue[0]);
    } else {
      withoutPid.push_back(i);
    }
    if (wmClass && wmClass->format == 8) {
      // WM_CLASS holds two strings, each ended by a null byte: "xterm\0XTerm\0" splits into
      // "xterm", "XTerm" and an empty rest, which is ignored.
      QList<QByteArray> parts = bytesOf(wmClass).split('\0');
      if (parts.size() >= 1) f.instanceName = QString::fromLocal8Bit(parts[0]);
      if (parts.size() >= 2) f.className = QString::fromLocal8Bit(parts[1]);
      // An instance part longer than the bound hides the class: the instance stands in for it,
      // so the window is still listed.
      if (!f.className && wmClass->bytes_after > 0) f.className = f.instanceName;
    }
    f.title = textOf(s, netName, true);
    // WM_NAME is consulted only when _NET_WM_NAME gave no text at all.
    if (!f.title) f.title = textOf(s, name);
    f.gtkApplicationId = textOf(s, gtkId, true);

    for (uint32_t atom : longsOf(type)) {
      auto kind = kinds.find(atom);
      // The property can list several types in order of preference. Unknown ones are skipped and
      // the first known one decides, so an unknown type followed by a dialog type makes a dialog.
      if (kind == kinds.end()) continue;
      f.kind = kind->second;
      f.typed = true;
      // Toolbars, utility windows and splash screens are floating yet have no entry in layers, so
      // they keep layer 0 like ordinary application windows.
      if (auto layer = layers.find(atom); layer != layers.end()) f.layer = layer->second;
      break;
    }
    // Untyped windows count as normal, or as dialogs when transient for another window.
    if (!f.typed && !longsOf(transient).empty()) f.kind = X11WindowKind::dialog;
    auto states = longsOf(state);
    f.skipTaskbar = std::find(states.begin(), states.end(), a.netWmStateSkipTaskbar) != states.end();
  }

  if (!withoutPid.empty()) {
    // Older toolkits set no _NET_WM_PID; the server knows which local process made the window.
    std::vector<xcb_window_t> ask;
    for (size_t i : withoutPid) ask.push_back(result[i].window);
    std::vector<int32_t> pids = clientPids(s, ask);
    // clientPids() answers in the order asked, so pids[k] belongs to the window at index
    // withoutPid[k]. Where the server cannot tell either, the pid stays 0.
    for (size_t k = 0; k < withoutPid.size(); ++k) result[withoutPid[k]].pid = pids[k];
  }
  return result;
}

// Sends one query for each window before taking any reply. The result has the length of the input,
// and an entry stays 0 on an error or when no usable pid comes back.
std::vector<int32_t> clientPids(X11Session& s, const std::vector<xcb_window_t>& windows) {
  std::vector<int32_t> pids(windows.size(), 0);
  // Without the extension no request may be sent, so zeros are returned at once.
  if (!s.hasRes) return pids;
  std::vector<xcb_res_query_client_ids_cookie_t> cookies;
  for (xcb_window_t w : windows) {
    xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    cookies.push_back(xcb_res_query_client_ids(s.connection, 1, &spec));
  }
  for (size_t i = 0; i < windows.size(); ++i) {
    auto reply = xcbReply(xcb_res_query_client_ids_reply(s.connection, cookies[i], nullptr));
    if (!reply) continue;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
      if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
      if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
      uint32_t pid = xcb_res_client_id_value_value(it.data)[0];
      if (pid > 0 && pid <= 0x7fffffffu) pids[i] = static_cast<int32_t>(pid);
    }
  }
  return pids;
}

// Climbs all windows in step, one tree level and one wait per round, instead of one window after
// the other. With a top-level and a client one frame deep, round one finishes the first and moves
// the second to its frame; round two finishes the second.
std::vector<xcb_window_t> topLevelAncestors(X11Session& s,
                                            const std::vector<xcb_window_t>& windows) {
  std::vector<xcb_window_t> current = windows;
  std::vector<bool> done(windows.size(), false);
  // The bound limits the round trips when the tree keeps changing or is very deep. A window still
  // climbing after 32 rounds is returned at the ancestor it has reached.
  for (int depth = 0; depth < 32; ++depth) {
    std::vector<std::pair<size_t, xcb_query_tree_cookie_t>> cookies;
    for (size_t i = 0; i < current.size(); ++i) {
      if (!done[i]) cookies.emplace_back(i, xcb_query_tree(s.connection, current[i]));
    }
    if (cookies.empty()) break;
    for (const auto& [i, cookie] : cookies) {
      auto tree = xcbReply(xcb_query_tree_reply(s.connection, cookie, nullptr));
      if (!tree) {
        // Callers have to expect XCB_NONE at the index of a window that disappeared, since the
        // other results keep their places.
        current[i] = XCB_NONE;  // vanished
        done[i] = true;
      } else if (tree->parent == s.root || tree->parent == XCB_NONE) {
        // A parent of XCB_NONE belongs to the root itself, which is then returned unchanged.
        done[i] = true;
      } else {
        current[i] = tree->parent;
      }
    }
  }
  return current;
}

}  // namespace vm
