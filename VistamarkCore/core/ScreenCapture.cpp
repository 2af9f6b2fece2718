/*
 * Turns a request for a window, a display or a rectangle into a pixel size, has ScreenGrabber take
 * the picture, and passes the result through checked. Windows and rectangles are sized in points
 * times displayScaleFactor, displays by their own pixel size, and the limit is tested before the
 * grabber is asked. The stream functions prefer a stream from the grabber and otherwise take a
 * still capture for each frame. Resizing and PNG encoding work on finished images and need no
 * screen.
 */
#include "core/ScreenCapture.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

#include "core/ImageReduction.h"
#include "core/Log.h"
#include "core/PngEncoder.h"
#include "platform/DisplayProvider.h"
#include "platform/Geometry.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowServer.h"

namespace vm {
namespace {

// Takes 64-bit sizes so that callers can test before narrowing to int. Both limits are inclusive:
// 16384 passes, 0 and 16385 throw.
void checkPixelSize(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0 || w > ScreenCapture::kMaxPixelDimension ||
      h > ScreenCapture::kMaxPixelDimension) {
    throw VistamarkError::invalidArguments(
        QStringLiteral("capture size %1x%2 pixels is outside 1 to %3 per side")
            .arg(w)
            .arg(h)
            .arg(ScreenCapture::kMaxPixelDimension));
  }
}

// Throws displayNotFound for an unknown id and invalidArguments when the display's own pixel size
// is out of range.
PlatformDisplay findDisplay(uint32_t displayId) {
  for (const auto& display : DisplayProvider::shared()->displays()) {
    if (display.id != displayId) continue;
    checkPixelSize(display.pixelSize.width(), display.pixelSize.height());
    return display;
  }
  throw VistamarkError::displayNotFound();
}

// Every picture from the grabber goes through here, so a null image becomes an exception and
// callers receive a real one.
CapturedImage checked(CapturedImage capture) {
  if (capture.image.isNull()) throw VistamarkError::captureEncodingFailed();
  // Pixels are pixels here: the point size travels beside the image, not inside it.
  capture.image.setDevicePixelRatio(1);
  return capture;
}

}  // namespace

int ScreenCapture::displayScaleFactor(const QRectF& rect) {
  const QPointF centre = rect.center();
  // A fractional factor below 1 would make every capture empty.
  for (const auto& display : DisplayProvider::shared()->displays()) {
    // The factor is truncated: 1.5 gives 1, 2.75 gives 2, and 0.75 would give 0 but is raised to
    // 1.
    if (rectContains(display.frame, centre)) return std::max(1, int(display.scaleFactor));
  }
  // No display holds the centre: the finest screen there is, so no part loses detail, and no
  // guessed factor that would multiply the data for nothing.
  int largest = 1;
  for (const auto& display : DisplayProvider::shared()->displays())
    largest = std::max(largest, int(display.scaleFactor));
  // Stays at 1 when there are no displays.
  return largest;
}

CapturedImage ScreenCapture::captureWindow(int64_t windowId, bool showsCursor) {
  std::vector<WindowServerEntry> windows = withThrowingTimeout<std::vector<WindowServerEntry>>(
      5.0, [] { return WindowServer::shared()->onScreenWindows(); });
  // Ids outside 32 bits match nothing and end in windowNotFound, as an unlisted window does.
  if (windowId >= 0 && windowId <= int64_t(UINT32_MAX)) {
    for (const auto& w : windows) {
      if (w.windowId == windowId) return captureWindow(windowId, w.bounds, showsCursor);
    }
  }
  throw VistamarkError::windowNotFound(windowId);
}

CapturedImage ScreenCapture::captureWindow(int64_t windowId, const QRectF& frame,
                                           bool showsCursor) {
  // Without this test the casts to uint32_t below would wrap: 4294967301 would capture window 5.
  if (windowId < 0 || windowId > int64_t(UINT32_MAX)) throw VistamarkError::windowNotFound(windowId);
  const int scale = displayScaleFactor(frame);
  int64_t w = truncToInt(frame.width() * scale);
  int64_t h = truncToInt(frame.height() * scale);
  // The test is in pixels and one short side is enough: a frame of 40 by 300 points at scale 2 is
  // 80 by 600 and counts as too small. The content rectangle replaces it only when both its sides
  // exceed 100 points; otherwise a fixed size is asked for.
  if (w < 100 || h < 100) {
    auto contentRect = ScreenGrabber::shared()->windowContentRect(uint32_t(windowId));
    if (contentRect && contentRect->width() > 100 && contentRect->height() > 100) {
      w = truncToInt(contentRect->width() * scale);
      h = truncToInt(contentRect->height() * scale);
    } else {
      w = 2560;
      h = 1440;
    }
    Log::line(QStringLiteral("glimmerpad: window frame too small (%1x%2), using %3x%4")
                  .arg(truncToInt(frame.width()))
                  .arg(truncToInt(frame.height()))
                  .arg(w)
                  .arg(h));
  }
  // Tests the size finally chosen, after any replacement above, and before it is narrowed to int.
  checkPixelSize(w, h);

  QImage image = ScreenGrabber::shared()->captureWindow(uint32_t(windowId), QSize(int(w), int(h)),
                                                        showsCursor);
  // The reported size is the frame's even when the pixel size came from the fallback above.
  return checked({std::move(image), truncToInt(frame.width()), truncToInt(frame.height()), scale});
}

std::unique_ptr<ScreenFrameStream> ScreenCapture::openWindowStream(int64_t windowId, bool showsCursor) {
  std::vector<WindowServerEntry> windows = withThrowingTimeout<std::vector<WindowServerEntry>>(
      5.0, [] { return WindowServer::shared()->onScreenWindows(); });
  const auto window = std::find_if(windows.begin(), windows.end(), [&](const WindowServerEntry& w) {
    return windowId >= 0 && windowId <= int64_t(UINT32_MAX) && w.windowId == windowId;
  });
  if (window == windows.end()) throw VistamarkError::windowNotFound(windowId);
  // The grabber's stream gives the window's own pixels: what captureWindow gives at one pixel per
  // point, for a window of ordinary size.
  const bool ownPixels = displayScaleFactor(window->bounds) == 1 && window->bounds.width() >= 100 &&
                         window->bounds.height() >= 100;
  std::shared_ptr<ScreenFrameStream> stream;
  // At a larger scale, or for a window under 100 points on a side, captureWindow would ask for
  // another pixel size, so the grabber's stream is not used.
  if (ownPixels) stream = ScreenGrabber::shared()->openWindowStream(uint32_t(windowId), showsCursor);
  if (!stream) {
    // Looks the window up again for each frame, so it follows a window that is moved or resized
    // and throws windowNotFound once the window is no longer listed.
    return ScreenFrameStream::of([windowId, showsCursor] { return captureWindow(windowId, showsCursor).image; });
  }
  // Both functions share ownership of the one stream, which lives as long as either does. The
  // sizes passed to checked are fillers, since only the image is kept.
  return ScreenFrameStream::of([stream] { return checked({stream->next(), 0, 0, 1}).image; },
                               [stream] { return checked({stream->nextForVideo(), 0, 0, 1}).image; });
}

CapturedImage ScreenCapture::captureDisplay(uint32_t displayId, bool showsCursor) {
  const PlatformDisplay display = findDisplay(displayId);
  // The image has the display's own pixel size, while the scale is truncated. A display of 2560
  // pixels shown as 1707 points at 1.5 reports scale 1, so width times scale need not equal the
  // image's width.
  return checked({ScreenGrabber::shared()->captureDisplay(displayId, display.pixelSize, showsCursor),
                  truncToInt(display.frame.width()), truncToInt(display.frame.height()),
                  std::max(1, int(display.scaleFactor))});
}

namespace {

// The grabber's stream of `source` of a display, its frames brought to `outputPixels` as a still
// capture would bring them (a scaled display); a capture per frame where the grabber has none.
std::unique_ptr<ScreenFrameStream> displayStream(uint32_t displayId, std::optional<QRectF> source, QSize outputPixels,
                                                 bool showsCursor, std::function<QImage()> stillCapture) {
  std::shared_ptr<ScreenFrameStream> stream =
      ScreenGrabber::shared()->openDisplayStream(displayId, std::move(source), showsCursor);
  if (!stream) return ScreenFrameStream::of(std::move(stillCapture));
  const auto frame = [stream, outputPixels](bool forVideo) {
    QImage image = forVideo ? stream->nextForVideo() : stream->next();
    // A null frame skips the scaling and goes to checked, which throws.
    if (!image.isNull() && image.size() != outputPixels)
      image = image.scaled(outputPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return checked({std::move(image), 0, 0, 1}).image;
  };
  return ScreenFrameStream::of([frame] { return frame(false); }, [frame] { return frame(true); });
}

}  // namespace

std::unique_ptr<ScreenFrameStream> ScreenCapture::openDisplayStream(uint32_t displayId, bool showsCursor) {
  const PlatformDisplay display = findDisplay(displayId);
  // No source rectangle means the whole display. The pixel size is read once at opening, and later
  // stream frames are scaled to it.
  return displayStream(displayId, std::nullopt, display.pixelSize, showsCursor,
                       [displayId, showsCursor] { return captureDisplay(displayId, showsCursor).image; });
}

std::unique_ptr<ScreenFrameStream> ScreenCapture::openRegionStream(int64_t x, int64_t y, int64_t width,
                                                                   int64_t height, bool showsCursor) {
  // Captures by value, because the stream keeps this function after the call has returned.
  auto still = [=] { return captureRegion(x, y, width, height, showsCursor).image; };
  (void)still();  // its errors, as a still capture gives them, before any frame
  const QRectF rect{double(x), double(y), double(width), double(height)};
  const auto displays = DisplayProvider::shared()->displays();
  for (const PlatformDisplay& display : displays) {
    // A rectangle across displays takes each part from its own display: a capture per frame.
    if (!rectContains(display.frame, rect.topLeft()) || !display.frame.contains(rect)) continue;
    // The still capture above has already put this size through checkPixelSize, which keeps the
    // casts to int in range.
    const int scale = displayScaleFactor(rect);
    // The grabber's source is relative to the display: x 2000 on a display starting at 1920
    // becomes 80.
    return displayStream(display.id, rect.translated(-display.frame.topLeft()),
                         QSize(int(width * scale), int(height * scale)), showsCursor, still);
  }
  // Reached when no single display holds the whole rectangle.
  return ScreenFrameStream::of(still);
}

CapturedImage ScreenCapture::captureDisplayExcludingOwnApp(uint32_t displayId) {
  const PlatformDisplay display = findDisplay(displayId);
  return checked({ScreenGrabber::shared()->captureDisplayExcludingPid(displayId, display.pixelSize,
                                                                      int32_t(::getpid())),
                  truncToInt(display.frame.width()), truncToInt(display.frame.height()),
                  std::max(1, int(display.scaleFactor))});
}

CapturedImage ScreenCapture::captureRegion(int64_t x, int64_t y, int64_t width, int64_t height,
                                           bool showsCursor) {
  // Outside input: refuse sizes that would allocate absurd images before asking anything.
  if (width <= 0 || height <= 0) {
    throw VistamarkError::invalidArguments(
        QStringLiteral("region width and height must be positive (got %1x%2)").arg(width).arg(height));
  }
  // Refusing huge values here also keeps the later multiplication by the scale from overflowing 64
  // bits.
  if (width > kMaxPixelDimension || height > kMaxPixelDimension) checkPixelSize(width, height);

  const auto displays = DisplayProvider::shared()->displays();
  if (displays.empty()) throw VistamarkError::displayNotFound();
  const QRectF rect{double(x), double(y), double(width), double(height)};
  // The first display serves when none holds the top-left corner. The pointer refers into the
  // local list, which must outlive it.
  const PlatformDisplay* chosen = &displays.front();
  for (const auto& display : displays) {
    if (rectContains(display.frame, QPointF(double(x), double(y)))) {
      chosen = &display;
      break;
    }
  }
  // The scale follows the rectangle's centre, while the display above follows its top-left corner;
  // across two displays these can differ.
  const int scale = displayScaleFactor(rect);
  // A second test, now in pixels: 10000 points pass the first one but make 20000 pixels at scale
  // 2.
  checkPixelSize(width * scale, height * scale);
  QRectF source{double(x) - chosen->frame.x(), double(y) - chosen->frame.y(), double(width),
                double(height)};
  QImage image = ScreenGrabber::shared()->captureDisplayRect(
      chosen->id, source, QSize(int(width * scale), int(height * scale)), showsCursor);
  return checked({std::move(image), width, height, scale});
}

QImage ScreenCapture::resizeForLLM(const QImage& image, int64_t maxDimension) {
  // A limit of 0 or less means no limit.
  if (maxDimension <= 0 || image.isNull()) return image;
  const int64_t w = image.width(), h = image.height();
  if (w <= maxDimension && h <= maxDimension) return image;
  const double s = double(maxDimension) / double(std::max(w, h));
  // An image of 3000 by 2000 with limit 1500 becomes 1500 by 1000. The floor of 1 matters for thin
  // images: 10000 by 3 with limit 1000 would round to a height of 0.
  const QSize target(std::max<int>(1, int(std::lround(double(w) * s))),
                     std::max<int>(1, int(std::lround(double(h) * s))));
  QImage reduced = reduceImage(image, target);
  if (reduced.isNull()) throw VistamarkError::captureEncodingFailed();
  return reduced;
}

QByteArray ScreenCapture::encodePng(const QImage& image) {
  QByteArray png = encodePngFast(image);
  // An empty result is how the encoder's failure shows.
  if (png.isEmpty()) throw VistamarkError::captureEncodingFailed();
  return png;
}

}  // namespace vm
