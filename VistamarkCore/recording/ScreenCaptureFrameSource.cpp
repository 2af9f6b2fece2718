#include "recording/ScreenCaptureFrameSource.h"

#include "core/ScreenCapture.h"
#include "platform/DisplayProvider.h"
#include "platform/Geometry.h"

namespace vm {
namespace {

QSize displayPixelSize(uint32_t displayId) {
  for (const PlatformDisplay& display : DisplayProvider::shared()->displays()) {
    if (display.id == displayId) return display.pixelSize;
  }
  return {};
}

}  // namespace

RecordedFrame ScreenCaptureFrameSource::capture(const RecordingTarget& target, bool showsCursor) {
  switch (target.kind) {
    case RecordingTarget::Kind::window: {
      if (!windowStream_ || streamWindowId_ != int64_t(target.windowId) || streamShowsCursor_ != showsCursor) {
        windowStream_.reset();
        windowStream_ = ScreenCapture::openWindowStream(target.windowId, showsCursor);
        streamWindowId_ = target.windowId;
        streamShowsCursor_ = showsCursor;
      }
      try {
        const QImage image = windowStream_->next();
        return {image, image.width(), image.height()};
      } catch (...) {
        windowStream_.reset();
        throw;
      }
    }
    case RecordingTarget::Kind::fullScreen: {
      CapturedImage capture = ScreenCapture::captureDisplay(target.displayId, showsCursor);
      const QSize size = displayPixelSize(target.displayId);
      return {capture.image, size.width(), size.height()};
    }
    case RecordingTarget::Kind::region: {
      const int64_t x = truncToInt(target.rect.x()), y = truncToInt(target.rect.y());
      const int64_t w = truncToInt(target.rect.width()), h = truncToInt(target.rect.height());
      return {ScreenCapture::captureRegion(x, y, w, h, showsCursor).image, w, h};
    }
  }
  return {};
}

}  // namespace vm
