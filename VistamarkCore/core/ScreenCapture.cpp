#include "core/ScreenCapture.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>
#include <unistd.h>

#include "core/Log.h"
#include "core/PngEncoder.h"
#include "platform/DisplayProvider.h"
#include "platform/Geometry.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowServer.h"

namespace vm {
namespace {

// What the window capture needs to know about the desktop at the time of the call.
struct ShareableContent {
  std::vector<PlatformDisplay> displays;
  std::vector<WindowServerEntry> windows;
};

ShareableContent queryContent(bool withWindows) {
  ShareableContent content;
  content.displays = DisplayProvider::shared()->displays();
  if (withWindows) content.windows = WindowServer::shared()->onScreenWindows();
  return content;
}

QByteArray encodeOrThrow(const QImage& image) {
  QByteArray png = encodePngFast(image);
  if (png.isEmpty()) throw VistamarkError::captureEncodingFailed();
  return png;
}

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

}  // namespace

int ScreenCapture::displayScaleFactor(const QRectF& rect) {
  QPointF centre = rect.center();
  for (const auto& display : DisplayProvider::shared()->displays()) {
    if (rectContains(display.frame, centre)) {
      // A fractional factor below 1 would make every capture empty.
      return std::max(1, int(display.scaleFactor));
    }
  }
  return 2;
}

WindowCaptureResult ScreenCapture::captureWindow(int64_t windowId, bool showsCursor) {
  ShareableContent content = withThrowingTimeout<ShareableContent>(5.0, [] { return queryContent(true); });

  const WindowServerEntry* window = nullptr;
  if (windowId >= 0 && windowId <= int64_t(UINT32_MAX)) {
    for (const auto& w : content.windows) {
      if (w.windowId == windowId) {
        window = &w;
        break;
      }
    }
  }
  if (!window) throw VistamarkError::windowNotFound(windowId);

  const QRectF frame = window->bounds;
  const int scale = displayScaleFactor(frame);
  int64_t w = truncToInt(frame.width() * scale);
  int64_t h = truncToInt(frame.height() * scale);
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
  checkPixelSize(w, h);

  QImage image = ScreenGrabber::shared()->captureWindow(uint32_t(windowId), QSize(int(w), int(h)),
                                                        showsCursor);
  return {encodeOrThrow(image), truncToInt(frame.width()), truncToInt(frame.height())};
}

QByteArray ScreenCapture::captureDisplay(uint32_t displayId, bool showsCursor) {
  ShareableContent content = queryContent(false);
  for (const auto& display : content.displays) {
    if (display.id != displayId) continue;
    checkPixelSize(display.pixelSize.width(), display.pixelSize.height());
    return encodeOrThrow(
        ScreenGrabber::shared()->captureDisplay(displayId, display.pixelSize, showsCursor));
  }
  throw VistamarkError::displayNotFound();
}

QByteArray ScreenCapture::captureDisplayExcludingOwnApp(uint32_t displayId) {
  ShareableContent content = queryContent(false);
  for (const auto& display : content.displays) {
    if (display.id != displayId) continue;
    checkPixelSize(display.pixelSize.width(), display.pixelSize.height());
    return encodeOrThrow(ScreenGrabber::shared()->captureDisplayExcludingPid(
        displayId, display.pixelSize, int32_t(::getpid())));
  }
  throw VistamarkError::displayNotFound();
}

QByteArray ScreenCapture::captureRegion(int64_t x, int64_t y, int64_t width, int64_t height,
                                        bool showsCursor) {
  // Outside input: refuse sizes that would allocate absurd images before asking anything.
  if (width <= 0 || height <= 0) {
    throw VistamarkError::invalidArguments(
        QStringLiteral("region width and height must be positive (got %1x%2)").arg(width).arg(height));
  }
  if (width > kMaxPixelDimension || height > kMaxPixelDimension) checkPixelSize(width, height);

  ShareableContent content = queryContent(false);
  if (content.displays.empty()) throw VistamarkError::displayNotFound();
  const QRectF rect{double(x), double(y), double(width), double(height)};
  const PlatformDisplay* chosen = &content.displays.front();
  for (const auto& display : content.displays) {
    if (rectContains(display.frame, QPointF(double(x), double(y)))) {
      chosen = &display;
      break;
    }
  }
  const int scale = displayScaleFactor(rect);
  checkPixelSize(width * scale, height * scale);
  QRectF source{double(x) - chosen->frame.x(), double(y) - chosen->frame.y(), double(width),
                double(height)};
  QImage image = ScreenGrabber::shared()->captureDisplayRect(
      chosen->id, source, QSize(int(width * scale), int(height * scale)), showsCursor);
  return encodeOrThrow(image);
}

QByteArray ScreenCapture::resizeForLLM(const QByteArray& png, int64_t maxDimension) {
  if (maxDimension <= 0) return png;
  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QSize size = reader.size();
  if (!size.isValid()) return png;
  const int64_t w = size.width(), h = size.height();
  if (w <= maxDimension && h <= maxDimension) return png;

  const double s = double(maxDimension) / double(std::max(w, h));
  const QSize target(std::max<int>(1, int(std::lround(double(w) * s))),
                     std::max<int>(1, int(std::lround(double(h) * s))));
  QImage image = reader.read();
  if (image.isNull()) return png;
  QImage reduced = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (reduced.isNull()) return png;
  QByteArray out = encodePngFast(reduced);
  return out.isEmpty() ? png : out;
}

QByteArray ScreenCapture::encodePng(const QImage& image) { return encodePngFast(image); }

}  // namespace vm
