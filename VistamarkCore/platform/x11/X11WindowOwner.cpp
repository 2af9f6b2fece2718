/*
 * Resolves a window to a process id in two stages. The entry point turns away a null connection or
 * window, then accepts the server's client record when it yields a positive pid. Otherwise it
 * reads _NET_WM_PID, climbing from the window towards the root until an ancestor carries the
 * property. Requests are sent and awaited one by one, so a long climb costs two round trips for
 * each level.
 */
#include "platform/x11/X11WindowOwner.h"
#include "platform/x11/X11Connection.h"

#include <xcb/res.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vm {
namespace {

std::optional<int32_t> pidFromServer(xcb_connection_t* c, xcb_window_t window) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_res_id);
  if (!ext || !ext->present) return std::nullopt;
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  XcbReply<xcb_res_query_client_ids_reply_t> reply(
      xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr), &free);
  if (!reply) return std::nullopt;
  xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply.get());
  for (; it.rem; xcb_res_client_id_value_next(&it)) {
    if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
    // The accessor counts 32-bit units, so a length below 1 means there is no pid to read.
    if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
    return int32_t(*xcb_res_client_id_value_value(it.data));
  }
  return std::nullopt;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<int32_t> pidFromProperty(xcb_connection_t* c, xcb_window_t window) {
  xcb_atom_t netWmPid = internAtom(c, "_NET_WM_PID");
  if (netWmPid == XCB_ATOM_NONE) return std::nullopt;
  // The focus may sit on a child of the top-level window that carries the property.
  for (int depth = 0; depth < 16 && window != XCB_WINDOW_NONE; ++depth) {
    XcbReply<xcb_get_property_reply_t> prop(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &free);
    // Format 32 and at least four bytes guarantee one whole CARDINAL before the cast. A window
    // without the property answers with an empty value and falls through to its parent.
    if (prop && prop->format == 32 && xcb_get_property_value_length(prop.get()) >= 4)
      return *static_cast<int32_t*>(xcb_get_property_value(prop.get()));
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr),
                                       &free);
    // A parent equal to the root marks a top-level window. Stopping here keeps the climb from
    // stepping onto the root.
    if (!tree || tree->parent == tree->root) break;
    window = tree->parent;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int32_t> x11WindowOwnerPid(xcb_connection_t* connection, xcb_window_t window) {
  if (!connection || window == XCB_WINDOW_NONE) return std::nullopt;
  if (auto pid = pidFromServer(connection, window); pid && *pid > 0) return pid;
  return pidFromProperty(connection, window);
}

}  // namespace vm
