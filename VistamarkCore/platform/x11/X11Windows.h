#pragma once
// Reading client windows: which ones exist (with or without a window manager) and what they say
// about themselves. Every read sends all requests of a step first and collects the replies after.
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <optional>
#include <vector>

#include "platform/x11/X11Connection.h"

namespace vm {

// The kind of window as the rest of the system names it (from _NET_WM_WINDOW_TYPE).
enum class X11WindowKind { normal, dialog, floating, desktop };

struct X11WindowFacts {
  xcb_window_t window = XCB_NONE;
  bool exists = false;
  bool viewable = false;
  bool overrideRedirect = false;
  bool inputOnly = false;
  xcb_visualid_t visual = 0;
  QRect rootRect;  // the client area in root pixels
  int32_t pid = 0;  // 0 when unknown
  std::optional<QString> instanceName;  // WM_CLASS, first part
  std::optional<QString> className;     // WM_CLASS, second part
  std::optional<QString> title;         // _NET_WM_NAME, else WM_NAME
  std::optional<QString> gtkApplicationId;
  X11WindowKind kind = X11WindowKind::normal;
  int layer = 0;  // WindowServerEntry::layer: docks and pop-ups above application windows
  bool typed = false;  // has a _NET_WM_WINDOW_TYPE we know
  bool skipTaskbar = false;
};

struct X11ClientList {
  bool managed = false;  // a window manager keeps the list
  std::vector<xcb_window_t> windows;
};

// Whether an EWMH window manager is running.
bool hasWindowManager(X11Session& s);
// Client windows bottom to top: _NET_CLIENT_LIST_STACKING with a window manager, the root's
// children without one (a filter on the facts must then drop what is not viewable).
X11ClientList stackingClients(X11Session& s);
// Client windows in the order they were first mapped: _NET_CLIENT_LIST, else the root's children.
X11ClientList mappingOrderClients(X11Session& s);

// Facts of many windows at once. Windows that vanished come back with exists = false.
std::vector<X11WindowFacts> readWindowFacts(X11Session& s, const std::vector<xcb_window_t>& windows);

// Process ids of windows through the X-Resource extension (0 where it cannot tell).
std::vector<int32_t> clientPids(X11Session& s, const std::vector<xcb_window_t>& windows);

// The child of the root that holds each window (the window manager's frame, or the window).
std::vector<xcb_window_t> topLevelAncestors(X11Session& s, const std::vector<xcb_window_t>& windows);

// Reads a window property's raw value (nothing when absent or on error).
std::optional<QByteArray> readProperty(X11Session& s, xcb_window_t window, xcb_atom_t property,
                                       xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);

}  // namespace vm
