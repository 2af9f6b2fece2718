/*
 * Produces successive pictures of one window by reading the composited pixmap of the top-level
 * window that holds it and cutting out the window's part. Both frame calls go through capture(),
 * which keeps the shared session for the whole frame, resolves the holder when needed, names a
 * pixmap and passes it to read(). The holder and the part found for one frame are kept to speed up
 * the next, and a failed read drops the holder so that it is looked up again.
 */
#include "platform/x11/X11WindowFrameStream.h"

#include <xcb/composite.h>

#include "platform/PlatformError.h"
#include "platform/x11/X11Pixels.h"
#include "platform/x11/X11Windows.h"

namespace vm {
namespace {

// A window manager may reparent the window (restarted, or another one took over): the holder is
// looked up again this often.
constexpr auto kResolveEvery = std::chrono::seconds(1);

PlatformError windowGone(uint32_t windowId) {
  return PlatformError(QStringLiteral("Window %1 does not exist").arg(windowId));
}

}  // namespace

X11WindowFrameStream::X11WindowFrameStream(uint32_t windowId, bool showsCursor)
    : windowId_(windowId), showsCursor_(showsCursor) {}

void X11WindowFrameStream::resolve(X11Session& s) {
  // Cleared first, so a throw below leaves no stale holder and the next frame resolves again.
  top_.reset();
  part_ = QRect();
  if (windowId_ == XCB_NONE || windowId_ == s.root) throw windowGone(windowId_);
  const xcb_window_t top = topLevelAncestors(s, {windowId_}).front();
  if (top == XCB_NONE) throw windowGone(windowId_);
  const auto geometryCookie = xcb_get_geometry(s.connection, top);
  const auto attributesCookie = xcb_get_window_attributes(s.connection, top);
  auto geometry = xcbReply(xcb_get_geometry_reply(s.connection, geometryCookie, nullptr));
  auto attributes = xcbReply(xcb_get_window_attributes_reply(s.connection, attributesCookie, nullptr));
  if (!geometry || !attributes) throw windowGone(windowId_);
  // Depth and visual are the holder's, not the window's, because the pixmap being read belongs to
  // the holder.
  top_ = TopLevel{top, geometry->depth, attributes->visual};
  resolvedAt_ = std::chrono::steady_clock::now();
}

QImage X11WindowFrameStream::next() { return capture(false); }

QImage X11WindowFrameStream::nextForVideo() { return capture(true); }

QImage X11WindowFrameStream::capture(bool forVideo) {
  auto session = X11Connection::shared().acquire();
  X11Session& s = *session;
  // Resolving also empties part_, so the frame after a lookup is read without a guess.
  if (!top_ || std::chrono::steady_clock::now() - resolvedAt_ >= kResolveEvery) resolve(s);
  const xcb_pixmap_t pixmap = xcb_generate_id(s.connection);
  // Checked, so that a failure never lands in the shared connection's event queue; a pixmap that
  // could not be named fails the read of its pixels, which says so.
  const xcb_void_cookie_t named = xcb_composite_name_window_pixmap_checked(s.connection, top_->window, pixmap);
  // Frees the pixmap on a throw as well. Declared after the session, it is destroyed first, while
  // the connection is still held.
  struct Release {
    X11Session& s;
    xcb_void_cookie_t named;
    xcb_pixmap_t pixmap;
    ~Release() {
      xcb_discard_reply(s.connection, named.sequence);
      xcb_free_pixmap(s.connection, pixmap);
    }
  } release{s, named, pixmap};
  return read(s, pixmap, forVideo);
}

FrameBufferPool* X11WindowFrameStream::poolFor(QSize size) {
  // Windows with an alpha channel are converted after the read; only opaque ones keep the
  // buffer they were read into.
  if (top_->depth == 32) return nullptr;
  if (!pool_ || pool_->size() != size) pool_ = std::make_unique<FrameBufferPool>(size, QImage::Format_RGB32);
  return pool_.get();
}

// A change of byte count replaces the pool; frames still out keep their old segments alive through
// the shared state.
X11ShmFramePool* X11WindowFrameStream::segmentsFor(QSize size, bool forVideo) {
  if (!forVideo || top_->depth == 32) return nullptr;
  return X11ShmFramePool::forFrames(segments_, size);
}

QImage X11WindowFrameStream::read(X11Session& s, xcb_pixmap_t pixmap, bool forVideo) {
  xcb_connection_t* c = s.connection;
  // The requests go out together before any reply is awaited, so a right guess gets geometry and
  // pixels in one round trip.
  const auto attributesCookie = xcb_get_window_attributes(c, windowId_);
  const auto geometryCookie = xcb_get_geometry(c, windowId_);
  const auto originCookie = xcb_translate_coordinates(c, windowId_, s.root, 0, 0);
  const auto topCookie = xcb_get_geometry(c, top_->window);
  const auto cursorCookie = showsCursor_ ? requestCursor(s) : xcb_xfixes_get_cursor_image_cookie_t{0};
  // The pixels where the window was a frame ago: almost always where it still is.
  std::optional<PendingDrawableRead> guess;
  if (!part_.isEmpty())
    guess = requestDrawable(s, pixmap, part_, top_->depth, top_->visual, segmentsFor(part_.size(), forVideo));

  auto attributes = xcbReply(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
  auto geometry = xcbReply(xcb_get_geometry_reply(c, geometryCookie, nullptr));
  auto origin = xcbReply(xcb_translate_coordinates_reply(c, originCookie, nullptr));
  auto topGeometry = xcbReply(xcb_get_geometry_reply(c, topCookie, nullptr));
  QString problem;
  if (!attributes || !geometry || !origin || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
    problem = windowGone(windowId_).message();
  } else if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
    problem = QStringLiteral("Window %1 is not on screen").arg(windowId_);
  } else if (!topGeometry) {
    problem = windowGone(windowId_).message();
  }
  QRect part;
  if (problem.isEmpty()) {
    // X reports width and height without the border, but the pixmap includes it, so it is added on
    // both sides.
    const int border = topGeometry->border_width;
    const QRect outer(topGeometry->x, topGeometry->y, topGeometry->width + 2 * border,
                      topGeometry->height + 2 * border);
    const QRect rootRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    // Root coordinates become pixmap coordinates. A holder at (100,50), 800x600 with border 2,
    // gives an outer 804x604; a window at (102,74), 800x576, becomes (2,24), 800x576. Whatever
    // sticks out of the holder is clipped.
    part = rootRect.intersected(outer).translated(-outer.topLeft());
    if (part.isEmpty()) problem = QStringLiteral("Window %1 has no area").arg(windowId_);
  }
  if (!problem.isEmpty()) {
    if (guess) discardDrawable(s, *guess);
    if (cursorCookie.sequence != 0) xcb_discard_reply(c, cursorCookie.sequence);
    top_.reset();  // looked up again next time: the window may sit in another frame by then
    throw PlatformError(problem);
  }
  QImage image;
  try {
    // The guess counts only if the window has neither moved within its holder nor changed size;
    // otherwise its reply is discarded and the right part requested.
    if (guess && guess->rect == part) {
      image = takeDrawable(s, *guess, poolFor(part.size()));
    } else {
      if (guess) discardDrawable(s, *guess);
      const PendingDrawableRead fresh =
          requestDrawable(s, pixmap, part, top_->depth, top_->visual, segmentsFor(part.size(), forVideo));
      image = takeDrawable(s, fresh, poolFor(part.size()));
    }
  } catch (...) {
    // Sequence 0 means no cursor was requested, so there is no reply to discard.
    if (cursorCookie.sequence != 0) xcb_discard_reply(c, cursorCookie.sequence);
    top_.reset();
    throw;
  }
  part_ = part;
  // Undoes the multiplication by alpha before the cursor is handled: a stored colour of 51 at
  // alpha 51 becomes 255.
  if (image.format() == QImage::Format_ARGB32_Premultiplied) image.convertTo(QImage::Format_ARGB32);
  const QPoint windowInRoot(origin->dst_x, origin->dst_y);
  takeCursor(s, cursorCookie, image, windowInRoot);
  return image;
}

}  // namespace vm
