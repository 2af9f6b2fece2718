/*
 * Captures one rectangle of the root window as a series of images. Both public calls go through
 * capture, which holds the shared session for the frame, has resolve look up the rectangle when it
 * is absent or a second old, and sends the pointer request before the pixel request. source_
 * doubles as a validity flag: while it is empty, the next capture must resolve again.
 */
#include "platform/x11/X11DisplayFrameStream.h"

#include "platform/PlatformError.h"
#include "platform/x11/X11DisplayLayout.h"
#include "platform/x11/X11Pixels.h"

namespace vm {
namespace {

// Monitors may be added, moved or resized while recording: their places are read again this often.
constexpr auto kResolveEvery = std::chrono::seconds(1);

}  // namespace

X11DisplayFrameStream::X11DisplayFrameStream(uint32_t displayId, std::optional<QRectF> sourceInPoints,
                                             bool showsCursor)
    : displayId_(displayId), sourceInPoints_(std::move(sourceInPoints)), showsCursor_(showsCursor) {}

void X11DisplayFrameStream::resolve(X11Session& s) {
  // Cleared first, so a throw below leaves no old rectangle behind and the next capture looks
  // again.
  source_.reset();
  const X11DisplayLayout layout = X11DisplayLayout::read(s);
  const X11Display* display = layout.find(displayId_);
  if (!display) throw PlatformError(QStringLiteral("Display %1 not found").arg(displayId_));
  QRect source = display->rootPixels;
  // The request is relative to the display and toRootPixels takes global points: (10, 10) on a
  // display at point (1920, 0) becomes (1930, 10).
  if (sourceInPoints_) source = layout.toRootPixels(sourceInPoints_->translated(display->info.frame.topLeft()));
  // What lies outside the root window has no pixels to read (a still capture paints it black).
  source = source.intersected(QRect(0, 0, s.screen->width_in_pixels, s.screen->height_in_pixels));
  if (source.isEmpty()) throw PlatformError(QStringLiteral("Empty capture rectangle"));
  source_ = source;
  resolvedAt_ = std::chrono::steady_clock::now();
  if (!pool_ || pool_->size() != source.size())
    pool_ = std::make_unique<FrameBufferPool>(source.size(), QImage::Format_RGB32);
  X11ShmFramePool::forFrames(segments_, source.size());
}

QImage X11DisplayFrameStream::next() { return capture(false); }

QImage X11DisplayFrameStream::nextForVideo() { return capture(true); }

QImage X11DisplayFrameStream::capture(bool forVideo) {
  auto session = X11Connection::shared().acquire();
  X11Session& s = *session;
  if (!source_ || std::chrono::steady_clock::now() - resolvedAt_ >= kResolveEvery) resolve(s);
  const auto cursorCookie = showsCursor_ ? requestCursor(s) : xcb_xfixes_get_cursor_image_cookie_t{0};
  QImage image;
  try {
    image = takeDrawable(s,
                         requestDrawable(s, s.root, *source_, s.screen->root_depth, s.screen->root_visual,
                                         forVideo ? segments_.get() : nullptr),
                         pool_.get());
  } catch (...) {
    // The pointer was asked for before the pixels failed; its unread reply would otherwise stay
    // queued on the shared connection.
    if (cursorCookie.sequence != 0) xcb_discard_reply(s.connection, cursorCookie.sequence);
    source_.reset();
    throw;
  }
  takeCursor(s, cursorCookie, image, source_->topLeft());
  return image;
}

}  // namespace vm
