#pragma once
// One target captured again and again, as a recording takes it thirty times a second: what stays
// the same between frames (which window holds the pixels, where) is found once, and each frame
// costs as few trips to the display server as it can. A stream belongs to one thread at a time.
#include <QImage>

#include <functional>
#include <memory>

namespace vm {

class ScreenFrameStream {
 public:
  virtual ~ScreenFrameStream() = default;
  // The target's pixels now. Throws PlatformError (or VistamarkError) when it cannot be captured;
  // the stream may be asked again after that.
  virtual QImage next() = 0;
  // The same for a reader of colour only (a video encoder), which may get the pixels without a
  // copy: an opaque picture's fourth byte may then be anything (the display server's pad byte),
  // so the frame is never shown, painted with alpha or saved as a picture.
  virtual QImage nextForVideo() { return next(); }

  // A stream that calls `capture` for each frame, and `captureForVideo` (when given) for each
  // frame for the video.
  static std::unique_ptr<ScreenFrameStream> of(std::function<QImage()> capture,
                                               std::function<QImage()> captureForVideo = {});
};

}  // namespace vm
