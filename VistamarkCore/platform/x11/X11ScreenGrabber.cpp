#include "platform/x11/X11ScreenGrabber.h"

#include <QPainter>
#include <QRegion>

#include <xcb/composite.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

#include "platform/PlatformError.h"
#include "platform/x11/X11DisplayFrameStream.h"
#include "platform/x11/X11DisplayLayout.h"
#include "platform/x11/X11Pixels.h"
#include "platform/x11/X11WindowFrameStream.h"
#include "platform/x11/X11Windows.h"

namespace vm {

namespace {

// After the windows are first redirected off-screen, their clients get this long to repaint what
// was covered until then (the server exposes it to them).
constexpr auto kRepaintAfterRedirect = std::chrono::milliseconds(250);

const X11Display& displayOrThrow(const X11DisplayLayout& layout, uint32_t displayId) {
  const X11Display* display = layout.find(displayId);
  if (!display) throw PlatformError(QStringLiteral("Display %1 not found").arg(displayId));
  return *display;
}

QImage fitTo(QImage image, QSize outputPixels) {
  if (!outputPixels.isValid() || outputPixels.isEmpty() || outputPixels == image.size()) {
    return image;
  }
  QImage scaled = image.scaled(outputPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (scaled.isNull()) {
    throw PlatformError(QStringLiteral("Cannot scale a capture to %1x%2")
                            .arg(outputPixels.width())
                            .arg(outputPixels.height()));
  }
  return scaled;
}

// Windows drawn into pixmaps of their own keep all their pixels, also where covered. Automatic
// redirection of the root's children does that for every top-level, once per connection.
void redirectWindows() {
  std::chrono::steady_clock::time_point since;
  {
    auto session = X11Connection::shared().acquire();
    X11Session& s = *session;
    if (!s.hasComposite) return;
    if (!s.redirected) {
      // BadAccess means a compositing manager already redirects them, which serves as well.
      s.check(xcb_composite_redirect_subwindows_checked(s.connection, s.root,
                                                        XCB_COMPOSITE_REDIRECT_AUTOMATIC));
      s.redirected = true;
      s.redirectedAt = std::chrono::steady_clock::now();
    }
    since = s.redirectedAt;
  }
  auto waited = std::chrono::steady_clock::now() - since;
  if (waited < kRepaintAfterRedirect) std::this_thread::sleep_for(kRepaintAfterRedirect - waited);
}

struct TopLevel {
  xcb_window_t window = XCB_NONE;
  QRect outer;  // in root pixels, border included: the extent of its composite pixmap
  uint8_t depth = 0;
  xcb_visualid_t visual = 0;
  bool viewable = false;
  bool inputOnly = false;
};

std::vector<TopLevel> readTopLevels(X11Session& s, const std::vector<xcb_window_t>& windows) {
  std::vector<std::pair<xcb_get_geometry_cookie_t, xcb_get_window_attributes_cookie_t>> cookies;
  for (xcb_window_t w : windows) {
    cookies.emplace_back(xcb_get_geometry(s.connection, w),
                         xcb_get_window_attributes(s.connection, w));
  }
  std::vector<TopLevel> result;
  for (size_t i = 0; i < windows.size(); ++i) {
    auto geometry = xcbReply(xcb_get_geometry_reply(s.connection, cookies[i].first, nullptr));
    auto attributes =
        xcbReply(xcb_get_window_attributes_reply(s.connection, cookies[i].second, nullptr));
    TopLevel top;
    top.window = windows[i];
    if (geometry && attributes) {
      const int border = geometry->border_width;
      top.outer = QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                        geometry->height + 2 * border);
      top.depth = geometry->depth;
      top.visual = attributes->visual;
      top.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      top.inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
    }
    result.push_back(top);
  }
  return result;
}

// `part` (root pixels) of a redirected top-level's own pixmap.
QImage readTopLevel(X11Session& s, const TopLevel& top, const QRect& part) {
  xcb_pixmap_t pixmap = xcb_generate_id(s.connection);
  if (auto error = s.check(xcb_composite_name_window_pixmap_checked(s.connection, top.window,
                                                                    pixmap))) {
    throw PlatformError(QStringLiteral("Cannot read window %1: %2").arg(top.window).arg(*error));
  }
  QImage image;
  try {
    image = readDrawable(s, pixmap, part.translated(-top.outer.topLeft()), top.depth, top.visual);
  } catch (...) {
    xcb_free_pixmap(s.connection, pixmap);
    throw;
  }
  xcb_free_pixmap(s.connection, pixmap);
  return image;
}

std::vector<xcb_window_t> rootChildrenBottomToTop(X11Session& s) {
  auto tree = xcbReply(
      xcb_query_tree_reply(s.connection, xcb_query_tree(s.connection, s.root), nullptr));
  if (!tree) throw PlatformError(QStringLiteral("Cannot list the windows"));
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return {children, children + xcb_query_tree_children_length(tree.get())};
}

// The owner of each top-level: its client's process with a window manager (frames belong to the
// manager), else the top-level's own.
std::map<xcb_window_t, int32_t> topLevelOwners(X11Session& s,
                                               const std::vector<xcb_window_t>& children) {
  std::map<xcb_window_t, int32_t> owners;
  for (const X11WindowFacts& f : readWindowFacts(s, children)) {
    if (f.exists) owners[f.window] = f.pid;
  }
  const X11ClientList clients = stackingClients(s);
  if (clients.managed) {
    const std::vector<X11WindowFacts> facts = readWindowFacts(s, clients.windows);
    const std::vector<xcb_window_t> frames = topLevelAncestors(s, clients.windows);
    for (size_t i = 0; i < frames.size(); ++i) {
      if (frames[i] != XCB_NONE && facts[i].exists && facts[i].pid > 0) {
        owners[frames[i]] = facts[i].pid;
      }
    }
  }
  return owners;
}

// The wallpaper a wallpaper setter published as the root's background pixmap, drawn into
// `background` (root pixels from `rect`'s corner); false when there is none to read.
bool drawPublishedWallpaper(X11Session& s, const QRect& rect, QImage& background) {
  auto value = readProperty(s, s.root, s.atoms.xrootpmapId, XCB_ATOM_PIXMAP);
  if (!value || value->size() < 4) return false;
  xcb_pixmap_t pixmap = *reinterpret_cast<const uint32_t*>(value->constData());
  auto geometry = xcbReply(
      xcb_get_geometry_reply(s.connection, xcb_get_geometry(s.connection, pixmap), nullptr));
  if (!geometry || geometry->depth != s.screen->root_depth) return false;
  const QRect inside = rect.intersected(QRect(0, 0, geometry->width, geometry->height));
  if (inside.isEmpty()) return false;
  try {
    QImage part = readDrawable(s, pixmap, inside, geometry->depth, s.screen->root_visual);
    QPainter painter(&background);
    painter.drawImage(inside.topLeft() - rect.topLeft(), part);
    return true;
  } catch (const PlatformError&) {
    return false;  // a stale wallpaper pixmap
  }
}

// What the root window itself paints in `rect` (a solid colour or a tiled pixmap set on it, as
// `xsetroot` and most wallpaper tools do), read without touching the screen: a window of the
// root's depth whose background is its parent's, mapped beneath every other window, is painted
// with exactly the root's background into its own pixmap. None when that fails.
std::optional<QImage> paintedRootBackground(X11Session& s, const QRect& rect) {
  const xcb_window_t probe = xcb_generate_id(s.connection);
  const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
  if (s.check(xcb_create_window_checked(s.connection, XCB_COPY_FROM_PARENT, probe, s.root, int16_t(rect.x()),
                                        int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), 0,
                                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                        XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values))) {
    return std::nullopt;
  }
  std::optional<QImage> result;
  const uint32_t bottom = XCB_STACK_MODE_BELOW;
  xcb_configure_window(s.connection, probe, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
  if (!s.check(xcb_map_window_checked(s.connection, probe))) {
    const xcb_pixmap_t pixmap = xcb_generate_id(s.connection);
    if (!s.check(xcb_composite_name_window_pixmap_checked(s.connection, probe, pixmap))) {
      try {
        result = readDrawable(s, pixmap, QRect(QPoint(0, 0), rect.size()), s.screen->root_depth,
                              s.screen->root_visual);
      } catch (const PlatformError&) {
      }
      xcb_free_pixmap(s.connection, pixmap);
    }
  }
  xcb_destroy_window(s.connection, probe);
  xcb_flush(s.connection);
  return result;
}

// The desktop's background in `rect` (root pixels): the published wallpaper, else what the root
// window paints, else black.
QImage backgroundOf(X11Session& s, const QRect& rect) {
  QImage background(rect.size(), QImage::Format_RGB32);
  background.fill(Qt::black);
  if (drawPublishedWallpaper(s, rect, background)) return background;
  if (auto painted = paintedRootBackground(s, rect)) {
    QPainter painter(&background);
    painter.drawImage(0, 0, *painted);
  }
  return background;
}

}  // namespace

QImage X11ScreenGrabber::captureDisplay(uint32_t displayId, QSize outputPixels, bool showsCursor) {
  auto session = X11Connection::shared().acquire();
  X11Session& s = *session;
  const X11DisplayLayout layout = X11DisplayLayout::read(s);
  const X11Display& display = displayOrThrow(layout, displayId);
  QImage image = readRoot(s, display.rootPixels);
  if (showsCursor) drawCursor(s, image, display.rootPixels.topLeft());
  return fitTo(std::move(image), outputPixels);
}

QImage X11ScreenGrabber::captureDisplayRect(uint32_t displayId, const QRectF& sourceInPoints,
                                            QSize outputPixels, bool showsCursor) {
  auto session = X11Connection::shared().acquire();
  X11Session& s = *session;
  const X11DisplayLayout layout = X11DisplayLayout::read(s);
  const X11Display& display = displayOrThrow(layout, displayId);
  // Points relative to the display's origin, to root pixels.
  const QRectF global = sourceInPoints.translated(display.info.frame.topLeft());
  const QRect source = layout.toRootPixels(global);
  if (source.isEmpty()) throw PlatformError(QStringLiteral("Empty capture rectangle"));
  if (source.width() > 32767 || source.height() > 32767) {
    throw PlatformError(QStringLiteral("Capture rectangle too large"));
  }
  // A rectangle across a monitor edge takes each part from the display it lies on; only what
  // lies beyond every display stays black (the root window may be larger than the monitors).
  QImage image;
  if (source.intersected(display.rootPixels) == source) {
    image = readRoot(s, source);
  } else {
    image = QImage(source.size(), QImage::Format_RGB32);
    if (image.isNull()) throw PlatformError(QStringLiteral("Capture rectangle too large"));
    image.fill(Qt::black);
    QPainter painter(&image);
    for (const X11Display& each : layout.displays()) {
      const QRect inside = source.intersected(each.rootPixels);
      if (!inside.isEmpty()) painter.drawImage(inside.topLeft() - source.topLeft(), readRoot(s, inside));
    }
  }
  if (showsCursor) drawCursor(s, image, source.topLeft());
  return fitTo(std::move(image), outputPixels);
}

QImage X11ScreenGrabber::captureWindow(uint32_t windowId, QSize outputPixels, bool showsCursor) {
  redirectWindows();
  auto session = X11Connection::shared().acquire();
  X11Session& s = *session;
  const X11WindowFacts window = readWindowFacts(s, {windowId}).front();
  if (windowId == XCB_NONE || windowId == s.root || !window.exists || window.inputOnly) {
    throw PlatformError(QStringLiteral("Window %1 does not exist").arg(windowId));
  }
  if (!window.viewable) throw PlatformError(QStringLiteral("Window %1 is not on screen").arg(windowId));
  if (window.rootRect.isEmpty()) throw PlatformError(QStringLiteral("Window %1 has no area").arg(windowId));

  QImage image;
  if (s.hasComposite) {
    const xcb_window_t topWindow = topLevelAncestors(s, {windowId}).front();
    const TopLevel top = readTopLevels(s, {topWindow}).front();
    if (topWindow == XCB_NONE || top.outer.isEmpty()) {
      throw PlatformError(QStringLiteral("Window %1 does not exist").arg(windowId));
    }
    image = readTopLevel(s, top, window.rootRect.intersected(top.outer));
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
      image.convertTo(QImage::Format_ARGB32);
    }
  } else {
    // Without off-screen pixmaps the best we have is what the screen shows there.
    image = readRoot(s, window.rootRect);
  }
  if (showsCursor) drawCursor(s, image, window.rootRect.topLeft());
  return fitTo(std::move(image), outputPixels);
}

std::unique_ptr<ScreenFrameStream> X11ScreenGrabber::openWindowStream(uint32_t windowId, bool showsCursor) {
  redirectWindows();
  {
    auto session = X11Connection::shared().acquire();
    // Without off-screen pixmaps each frame is what the screen shows, read as captureWindow does.
    if (!session->hasComposite) return nullptr;
  }
  return std::make_unique<X11WindowFrameStream>(windowId, showsCursor);
}

std::unique_ptr<ScreenFrameStream> X11ScreenGrabber::openDisplayStream(uint32_t displayId,
                                                                       std::optional<QRectF> sourceInPoints,
                                                                       bool showsCursor) {
  return std::make_unique<X11DisplayFrameStream>(displayId, std::move(sourceInPoints), showsCursor);
}

std::optional<QRectF> X11ScreenGrabber::windowContentRect(uint32_t windowId) {
  auto session = X11Connection::shared().tryAcquire();
  if (!session || windowId == XCB_NONE) return std::nullopt;
  X11Session& s = **session;
  const X11WindowFacts window = readWindowFacts(s, {windowId}).front();
  if (!window.exists) return std::nullopt;
  const double scale = X11DisplayLayout::read(s).scale();
  return QRectF(0, 0, window.rootRect.width() / scale, window.rootRect.height() / scale);
}

QImage X11ScreenGrabber::captureDisplayExcludingPid(uint32_t displayId, QSize outputPixels,
                                                    int32_t pid) {
  redirectWindows();
  auto session = X11Connection::shared().acquire();
  X11Session& s = *session;
  const X11DisplayLayout layout = X11DisplayLayout::read(s);
  const X11Display& display = displayOrThrow(layout, displayId);
  const QRect area = display.rootPixels;
  QImage image = readRoot(s, area);
  if (!s.hasComposite || pid <= 0) return fitTo(std::move(image), outputPixels);

  const std::vector<xcb_window_t> children = rootChildrenBottomToTop(s);
  const std::map<xcb_window_t, int32_t> owners = topLevelOwners(s, children);
  const std::vector<TopLevel> tops = readTopLevels(s, children);

  // Where the left-out windows are, the picture is rebuilt from the other windows' own pixels.
  QRegion hidden;
  std::vector<bool> excluded(tops.size(), false);
  for (size_t i = 0; i < tops.size(); ++i) {
    auto owner = owners.find(tops[i].window);
    excluded[i] = owner != owners.end() && owner->second == pid;
    if (excluded[i] && tops[i].viewable && !tops[i].inputOnly) {
      hidden += tops[i].outer.intersected(area);
    }
  }
  if (hidden.isEmpty()) return fitTo(std::move(image), outputPixels);

  const QRect bounds = hidden.boundingRect();
  QImage rebuilt = backgroundOf(s, bounds);
  {
    QPainter painter(&rebuilt);
    for (size_t i = 0; i < tops.size(); ++i) {  // bottom to top
      const TopLevel& top = tops[i];
      if (excluded[i] || !top.viewable || top.inputOnly) continue;
      const QRect part = top.outer.intersected(bounds);
      if (part.isEmpty()) continue;
      try {
        painter.drawImage(part.topLeft() - bounds.topLeft(), readTopLevel(s, top, part));
      } catch (const PlatformError&) {
        // A window that vanished meanwhile simply is not drawn.
      }
    }
  }
  QPainter painter(&image);
  painter.setClipRegion(hidden.translated(-area.topLeft()));
  painter.drawImage(bounds.topLeft() - area.topLeft(), rebuilt);
  painter.end();
  return fitTo(std::move(image), outputPixels);
}

}  // namespace vm
