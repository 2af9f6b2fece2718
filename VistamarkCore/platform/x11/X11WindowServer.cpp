/*
 * Answers window queries from a fresh read of the X server, with nothing kept between calls. Each
 * call takes the shared session, reads the display layout and the window facts, and converts root
 * pixels to points through that layout. Without a session the results are empty.
 */
#include "platform/x11/X11WindowServer.h"

#include "platform/x11/X11DisplayLayout.h"
#include "platform/x11/X11Windows.h"

namespace vm {

std::vector<WindowServerEntry> X11WindowServer::onScreenWindows() const {
  auto session = X11Connection::shared().tryAcquire();
  if (!session) return {};
  X11Session& s = **session;
  const X11DisplayLayout layout = X11DisplayLayout::read(s);
  const X11ClientList clients = stackingClients(s);
  const std::vector<X11WindowFacts> facts = readWindowFacts(s, clients.windows);

  std::vector<WindowServerEntry> result;
  for (auto it = facts.rbegin(); it != facts.rend(); ++it) {  // the lists run bottom to top
    const X11WindowFacts& f = *it;
    // Without a window manager the list is simply the root's children, so unmapped and input-only
    // windows have to be dropped here.
    if (!f.exists || !f.viewable || f.inputOnly || f.kind == X11WindowKind::desktop) continue;
    WindowServerEntry entry;
    entry.windowId = f.window;
    entry.pid = f.pid;
    entry.ownerName = f.className;
    entry.title = f.title;
    entry.bounds = layout.toPoints(f.rootRect);
    entry.layer = f.layer;
    result.push_back(entry);
  }
  return result;
}

std::optional<QRectF> X11WindowServer::windowBounds(uint32_t windowId) const {
  auto session = X11Connection::shared().tryAcquire();
  if (!session || windowId == XCB_NONE) return std::nullopt;
  X11Session& s = **session;
  const X11DisplayLayout layout = X11DisplayLayout::read(s);
  const std::vector<X11WindowFacts> facts = readWindowFacts(s, {windowId});
  // One entry comes back for each window asked about, even a vanished one, so front() is valid
  // here.
  if (!facts.front().exists) return std::nullopt;
  return layout.toPoints(facts.front().rootRect);
}

}  // namespace vm
