/*
 * Supplies frames of one target at a time from a stream that stays open between calls. Both
 * capture methods go through `read`, which asks `streams` whether the open stream fits, calls
 * `open` when it does not, and then takes the next image. A failed frame or the end of the
 * recording drops the stream, so the following read opens a new one.
 */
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
  // A default QSize is -1 by -1, not 0 by 0; that is what an unknown display reports.
  return {};
}

}  // namespace

bool ScreenCaptureFrameSource::streams(const RecordingTarget& target, bool showsCursor) const {
  if (!stream_ || streamShowsCursor_ != showsCursor || streamTarget_.kind != target.kind) return false;
  // Only the field that `open` uses for the kind is compared: a window target with the same id but
  // another appName keeps its stream.
  switch (target.kind) {
    case RecordingTarget::Kind::window:
      return streamTarget_.windowId == target.windowId;
    case RecordingTarget::Kind::fullScreen:
      return streamTarget_.displayId == target.displayId;
    case RecordingTarget::Kind::region:
      return streamTarget_.rect == target.rect;
  }
  return false;
}

void ScreenCaptureFrameSource::open(const RecordingTarget& target, bool showsCursor) {
  // Closed first, so that two streams never exist side by side. If the opening below throws,
  // stream_ stays null and the old target cannot match in `streams`.
  stream_.reset();
  switch (target.kind) {
    case RecordingTarget::Kind::window:
      stream_ = ScreenCapture::openWindowStream(target.windowId, showsCursor);
      reportedSize_ = {};
      break;
    case RecordingTarget::Kind::fullScreen:
      stream_ = ScreenCapture::openDisplayStream(target.displayId, showsCursor);
      reportedSize_ = displayPixelSize(target.displayId);
      break;
    case RecordingTarget::Kind::region: {
      const int64_t x = truncToInt(target.rect.x()), y = truncToInt(target.rect.y());
      const int64_t w = truncToInt(target.rect.width()), h = truncToInt(target.rect.height());
      stream_ = ScreenCapture::openRegionStream(x, y, w, h, showsCursor);
      reportedSize_ = QSize(int(w), int(h));
      break;
    }
  }
  streamTarget_ = target;
  streamShowsCursor_ = showsCursor;
}

RecordedFrame ScreenCaptureFrameSource::capture(const RecordingTarget& target, bool showsCursor) {
  return read(target, showsCursor, false);
}

RecordedFrame ScreenCaptureFrameSource::captureForVideo(const RecordingTarget& target, bool showsCursor) {
  return read(target, showsCursor, true);
}

RecordedFrame ScreenCaptureFrameSource::read(const RecordingTarget& target, bool showsCursor, bool forVideo) {
  if (!streams(target, showsCursor)) open(target, showsCursor);
  try {
    // One stream serves both ways of reading, so switching between video and analysis frames does
    // not reopen it.
    const QImage image = forVideo ? stream_->nextForVideo() : stream_->next();
    // A window may be resized while it is recorded, so its size is taken from each image instead
    // of from the opening.
    if (target.kind == RecordingTarget::Kind::window) return {image, image.width(), image.height()};
    return {image, reportedSize_.width(), reportedSize_.height()};
  } catch (...) {
    stream_.reset();
    throw;
  }
}

void ScreenCaptureFrameSource::recordingEnded() { stream_.reset(); }

}  // namespace vm
