#pragma once
// The connection to the X server that the request-and-reply backends share (displays, windows,
// workspace, capture). It opens $DISPLAY on first use, interns the atoms once, and serialises
// requests: several threads may capture or list windows at once. Works without a Qt GUI (the --mcp
// process has none). It is not the process's only one: the backends that wait for events (global
// hotkeys, activation monitor, compositor watch) and the key synthesiser each open their own, so
// that no event queue drains another's, and our Qt windows live on Qt's own connection.
#include <QString>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/FrameBufferPool.h"

namespace vm {

// Every xcb reply is malloc'ed and freed with free().
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&free)>;
template <typename T>
XcbReply<T> xcbReply(T* reply) {
  return XcbReply<T>(reply, &free);
}

struct X11Atoms {
  xcb_atom_t utf8String = XCB_NONE;
  xcb_atom_t compoundText = XCB_NONE;
  xcb_atom_t wmState = XCB_NONE;
  xcb_atom_t netSupportingWmCheck = XCB_NONE;
  xcb_atom_t netClientList = XCB_NONE;
  xcb_atom_t netClientListStacking = XCB_NONE;
  xcb_atom_t netActiveWindow = XCB_NONE;
  xcb_atom_t netRestackWindow = XCB_NONE;
  xcb_atom_t netWmPid = XCB_NONE;
  xcb_atom_t netWmName = XCB_NONE;
  xcb_atom_t netWmState = XCB_NONE;
  xcb_atom_t netWmStateSkipTaskbar = XCB_NONE;
  xcb_atom_t netWmWindowType = XCB_NONE;
  xcb_atom_t typeDesktop = XCB_NONE;
  xcb_atom_t typeDock = XCB_NONE;
  xcb_atom_t typeToolbar = XCB_NONE;
  xcb_atom_t typeMenu = XCB_NONE;
  xcb_atom_t typeUtility = XCB_NONE;
  xcb_atom_t typeSplash = XCB_NONE;
  xcb_atom_t typeDialog = XCB_NONE;
  xcb_atom_t typeDropdownMenu = XCB_NONE;
  xcb_atom_t typePopupMenu = XCB_NONE;
  xcb_atom_t typeTooltip = XCB_NONE;
  xcb_atom_t typeNotification = XCB_NONE;
  xcb_atom_t typeCombo = XCB_NONE;
  xcb_atom_t typeDnd = XCB_NONE;
  xcb_atom_t typeNormal = XCB_NONE;
  xcb_atom_t gtkApplicationId = XCB_NONE;
  xcb_atom_t xrootpmapId = XCB_NONE;
  xcb_atom_t glimmerpadTimestamp = XCB_NONE;
};

// A shared-memory segment attached to the server for MIT-SHM image reads; grown on demand.
struct X11ShmSegment {
  uint32_t segment = 0;  // server-side id, 0 when none
  int shmId = -1;
  void* address = nullptr;
  size_t size = 0;
};

// Everything known about one open connection. Touch it only through X11Connection::Guard.
struct X11Session {
  xcb_connection_t* connection = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_window_t root = XCB_NONE;
  X11Atoms atoms;
  bool hasRandr = false;
  bool hasRandrMonitors = false;  // RandR 1.5
  bool hasComposite = false;
  bool hasXfixes = false;
  bool hasShm = false;  // cleared when attaching a segment fails (a remote server)
  bool hasRes = false;
  bool redirected = false;
  std::chrono::steady_clock::time_point redirectedAt;
  X11ShmSegment shm;
  // Buffers for still captures of the root at the size last read (see readRoot).
  std::unique_ptr<FrameBufferPool> rootFrames;
  std::map<uint32_t, QString> outputNames;  // RandR output -> connector name, as read so far
  xcb_window_t helperWindow = XCB_NONE;  // for reading the server time

  // Waits for a checked request; returns the error text, or nothing when it succeeded.
  std::optional<QString> check(xcb_void_cookie_t cookie) const;
  // Text for an X error in a reply ("BadWindow (request 20)").
  static QString errorText(const xcb_generic_error_t* error);
  // The server's current time, for _NET_ACTIVE_WINDOW; 0 (CurrentTime) if it cannot be read.
  xcb_timestamp_t serverTime();
  // Sends a _NET_* client message to the root window, as pagers do.
  void sendRootMessage(xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1 = 0,
                       uint32_t d2 = 0, uint32_t d3 = 0, uint32_t d4 = 0);
  // Makes the server process everything sent so far (one round trip). False when the connection
  // broke.
  bool sync();
};

class X11Connection {
 public:
  // Holds the connection's lock for as long as it lives.
  class Guard {
   public:
    X11Session& operator*() const { return *session_; }
    X11Session* operator->() const { return session_; }

   private:
    friend class X11Connection;
    Guard(std::unique_lock<std::mutex> lock, X11Session* session)
        : lock_(std::move(lock)), session_(session) {}
    std::unique_lock<std::mutex> lock_;
    X11Session* session_;
  };

  static X11Connection& shared();

  // The locked connection, or nothing when no X display can be opened.
  std::optional<Guard> tryAcquire();
  // The locked connection; throws PlatformError with a clear text when there is no display.
  Guard acquire();

 private:
  X11Connection() = default;
  bool ensureOpen();  // under mutex_
  void close();       // under mutex_

  std::mutex mutex_;
  std::unique_ptr<X11Session> session_;
  QString failure_;
};

}  // namespace vm
