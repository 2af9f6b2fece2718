/*
 * Wraps one or two capture functions as a stream, calling one of them for each frame and keeping
 * no frame between calls.
 */
#include "platform/ScreenFrameStream.h"

namespace vm {
namespace {

class FunctionStream : public ScreenFrameStream {
 public:
  FunctionStream(std::function<QImage()> capture, std::function<QImage()> captureForVideo)
      : capture_(std::move(capture)), captureForVideo_(std::move(captureForVideo)) {}
  QImage next() override { return capture_(); }
  // Without a video function the ordinary one serves both; `capture_` has no such fallback, so
  // of() needs a callable first argument.
  QImage nextForVideo() override { return captureForVideo_ ? captureForVideo_() : capture_(); }

 private:
  std::function<QImage()> capture_;
  std::function<QImage()> captureForVideo_;
};

}  // namespace

std::unique_ptr<ScreenFrameStream> ScreenFrameStream::of(std::function<QImage()> capture,
                                                         std::function<QImage()> captureForVideo) {
  return std::make_unique<FunctionStream>(std::move(capture), std::move(captureForVideo));
}

}  // namespace vm
