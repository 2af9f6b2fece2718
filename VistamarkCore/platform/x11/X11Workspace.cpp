/*
 * Presents X client windows as applications, grouped by process id, and moves them to the front.
 * Queries take the shared session, read the client list and its facts, and filter them through
 * applicationWindows(). Actions first pick a window and then either ask the window manager or,
 * without one, change stacking and focus directly. Each public call acquires the session anew and
 * returns an empty or false result when there is none.
 */
#include "platform/x11/X11Workspace.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/x11/X11DisplayLayout.h"
#include "platform/x11/X11Windows.h"

namespace vm {

namespace {

// The windows an application "has": every managed client, or without a window manager the
// visible top-levels that a manager would have managed.
std::vector<X11WindowFacts> applicationWindows(X11Session& s, const X11ClientList& clients) {
  std::vector<X11WindowFacts> kept;
  for (X11WindowFacts& f : readWindowFacts(s, clients.windows)) {
    // Applications are identified by their pid, so a window whose process is unknown cannot belong
    // to one.
    if (!f.exists || f.pid <= 0 || f.inputOnly) continue;
    if (!clients.managed && (!f.viewable || f.overrideRedirect)) continue;
    kept.push_back(std::move(f));
  }
  return kept;
}

// The desktop file a launcher recorded in the process's environment (only when it was set for
// this very process, not inherited from a parent).
QString launchedDesktopFileId(int32_t pid) {
  QByteArray path = "/proc/" + QByteArray::number(pid) + "/environ";
  int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  QByteArray environment;
  char buffer[16384];
  ssize_t n;
  // Reads in chunks because files under /proc do not report a size in advance. The loop stops at
  // the end of the file, on an error, or once 1 MiB has been collected.
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && environment.size() < (1 << 20)) {
    environment.append(buffer, n);
  }
  ::close(fd);
  QByteArray file, launchedPid;
  for (const QByteArray& entry : environment.split('\0')) {
    // 26 and 30 are the lengths of the two prefixes including the equals sign. The first prefix
    // does not match the _PID entry, because that has an underscore where the equals sign is
    // expected.
    if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE=")) file = entry.mid(26);
    if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID=")) launchedPid = entry.mid(30);
  }
  // Child processes inherit both variables, but the recorded pid then names the parent and differs
  // from this one. A missing pid entry converts to 0 and is refused as well.
  if (file.isEmpty() || launchedPid.toLongLong() != pid) return {};
  QString name = QFileInfo(QString::fromLocal8Bit(file)).fileName();
  // Drops the eight characters of the suffix: "/usr/share/applications/foo.desktop" gives "foo".
  if (name.endsWith(QLatin1String(".desktop"))) name.chop(8);
  return name;
}

const char* subroleFor(X11WindowKind kind) {
  switch (kind) {
    case X11WindowKind::dialog: return "AXDialog";
    case X11WindowKind::floating: return "AXFloatingWindow";
    default: return "AXStandardWindow";
  }
}

// The application's front-most window: a visible normal one if it has one.
std::optional<xcb_window_t> topWindowOf(X11Session& s, int32_t pid) {
  const X11ClientList clients = stackingClients(s);
  const std::vector<X11WindowFacts> windows = applicationWindows(s, clients);
  std::optional<xcb_window_t> fallback;
  // The list runs bottom to top, so walking it backwards meets the front-most window first. The
  // first window that is not both viewable and normal is remembered, and used only if no better
  // one follows.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (it->pid != pid || it->kind == X11WindowKind::desktop) continue;
    if (it->viewable && it->kind == X11WindowKind::normal) return it->window;
    if (!fallback) fallback = it->window;
  }
  return fallback;
}

// Brings one window to the front and gives it the focus. With a window manager we ask it, as a
// pager would (source indication 2); without one we restack and focus ourselves.
void bringToFront(X11Session& s, xcb_window_t window) {
  const bool managed = hasWindowManager(s);
  // Focus changes carry a server timestamp, because a request older than the last focus change is
  // ignored.
  const xcb_timestamp_t time = s.serverTime();
  if (managed) {
    s.sendRootMessage(window, s.atoms.netRestackWindow, 2, XCB_NONE, XCB_STACK_MODE_ABOVE);
    s.sendRootMessage(window, s.atoms.netActiveWindow, 2, time, XCB_NONE);
  } else {
    // Stacking and focus are separate requests in X, so raising the window alone would leave the
    // keyboard where it was.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(s.connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(s.connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, time);
  }
}

}  // namespace

std::vector<RunningApplication> X11Workspace::runningApplications() const {
  auto session = X11Connection::shared().tryAcquire();
  if (!session) return {};
  X11Session& s = **session;
  // Mapping order rather than stacking order keeps the list of applications from being reshuffled
  // whenever another window is raised.
  const std::vector<X11WindowFacts> windows = applicationWindows(s, mappingOrderClients(s));

  std::vector<RunningApplication> apps;
  std::map<int32_t, size_t> indexOf;
  std::map<int32_t, QString> gtkIds;
  for (const X11WindowFacts& f : windows) {
    // emplace() adds an index only for a new pid. Windows of pids 40, 50, 40 give indexes 0 and 1,
    // and the third window finds 0 again. Indexes are stored instead of pointers because push_back
    // may move the elements.
    auto [it, added] = indexOf.emplace(f.pid, apps.size());
    if (added) {
      RunningApplication app;
      app.pid = f.pid;
      apps.push_back(app);
    }
    RunningApplication& app = apps[it->second];
    if (!app.name && f.className && !f.className->isEmpty()) app.name = f.className;
    // One ordinary window that belongs in the taskbar is enough; further windows of the process
    // cannot take the mark away.
    if (f.kind == X11WindowKind::normal && !f.skipTaskbar) app.regular = true;
    if (f.gtkApplicationId && !f.gtkApplicationId->isEmpty() && !gtkIds.count(f.pid)) {
      gtkIds[f.pid] = *f.gtkApplicationId;
    }
  }
  // The id is settled after the loop over the windows, since any of them may supply it. The GTK id
  // goes first, then the launcher's desktop file, then the class name in lower case. With none of
  // these the id stays empty.
  for (RunningApplication& app : apps) {
    if (gtkIds.count(app.pid)) {
      app.appId = gtkIds[app.pid];
      continue;
    }
    app.appId = launchedDesktopFileId(app.pid);
    if (app.appId.isEmpty() && app.name) app.appId = app.name->toLower();
  }
  return apps;
}

// Includes hidden windows when a manager keeps the list, since applicationWindows() demands
// viewability only without one.
std::vector<AppWindow> X11Workspace::windows(int32_t pid) const {
  auto session = X11Connection::shared().tryAcquire();
  if (!session || pid <= 0) return {};
  X11Session& s = **session;
  const X11DisplayLayout layout = X11DisplayLayout::read(s);
  const std::vector<X11WindowFacts> windows = applicationWindows(s, stackingClients(s));

  std::vector<AppWindow> result;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {  // front-most first
    if (it->pid != pid || it->kind == X11WindowKind::desktop) continue;
    const QRectF frame = layout.toPoints(it->rootRect);
    AppWindow window;
    window.windowId = it->window;
    window.role = QStringLiteral("AXWindow");
    window.subrole = QString::fromLatin1(subroleFor(it->kind));
    window.title = it->title;
    window.position = frame.topLeft();
    window.size = frame.size();
    result.push_back(window);
  }
  return result;
}

bool X11Workspace::activate(int32_t pid) {
  auto session = X11Connection::shared().tryAcquire();
  if (!session || pid <= 0) return false;
  X11Session& s = **session;
  std::optional<xcb_window_t> window = topWindowOf(s, pid);
  if (!window) return false;
  bringToFront(s, *window);
  // The requests are flushed without waiting for the server to handle them, so true means they
  // were sent, not that the window is in front.
  return xcb_flush(s.connection) > 0 && !xcb_connection_has_error(s.connection);
}

bool X11Workspace::setFrontmost(int32_t pid) {
  auto session = X11Connection::shared().tryAcquire();
  if (!session || pid <= 0) return false;
  X11Session& s = **session;
  std::optional<xcb_window_t> window = topWindowOf(s, pid);
  if (!window) return false;
  if (hasWindowManager(s)) {
    // Unlike activate(), this sends no restack request, so whether the window also rises is up to
    // the manager. The branch without a manager changes the focus alone.
    s.sendRootMessage(*window, s.atoms.netActiveWindow, 2, s.serverTime(), XCB_NONE);
  } else {
    xcb_set_input_focus(s.connection, XCB_INPUT_FOCUS_POINTER_ROOT, *window, s.serverTime());
  }
  return s.sync();
}

bool X11Workspace::raise(const AppWindow& window) {
  auto session = X11Connection::shared().tryAcquire();
  if (!session || window.windowId == XCB_NONE) return false;
  X11Session& s = **session;
  // The caller's AppWindow may be older than the window's life, so its existence is checked again
  // before anything is sent.
  if (!readWindowFacts(s, {window.windowId}).front().exists) return false;
  bringToFront(s, window.windowId);
  return s.sync();
}

std::optional<int32_t> X11Workspace::frontmostPid() const {
  auto session = X11Connection::shared().tryAcquire();
  if (!session) return std::nullopt;
  X11Session& s = **session;
  xcb_window_t window = XCB_NONE;
  if (hasWindowManager(s)) {
    auto active = readProperty(s, s.root, s.atoms.netActiveWindow, XCB_ATOM_WINDOW);
    // The raw bytes are checked for one whole 32-bit id before the cast. An empty property leaves
    // window at XCB_NONE.
    if (active && active->size() >= 4) window = *reinterpret_cast<const uint32_t*>(active->data());
  }
  // The input focus is the fallback, both without a manager and when the manager names no active
  // window.
  if (window == XCB_NONE) {
    auto focus = xcbReply(xcb_get_input_focus_reply(s.connection,
                                                    xcb_get_input_focus(s.connection), nullptr));
    // None and PointerRoot are special focus values rather than windows, and the root belongs to
    // no application.
    if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT &&
        focus->focus != s.root) {
      window = focus->focus;
    }
  }
  if (window == XCB_NONE) return std::nullopt;
  const X11WindowFacts facts = readWindowFacts(s, {window}).front();
  if (!facts.exists || facts.pid <= 0) return std::nullopt;
  // A focused desktop background or panel makes no application the front one.
  if (facts.kind == X11WindowKind::desktop || facts.layer != 0) return std::nullopt;
  return facts.pid;
}

}  // namespace vm
