#pragma once
// Recording frames from the screen: the one place where the recorder calls ScreenCapture. A
// window is looked up once and then read frame after frame; the recorder's thread alone calls it.
#include <memory>

#include "platform/ScreenFrameStream.h"
#include "recording/RecordingFrameSource.h"

namespace vm {

class ScreenCaptureFrameSource : public RecordingFrameSource {
 public:
  RecordedFrame capture(const RecordingTarget& target, bool showsCursor) override;

 private:
  // The window being read frame after frame; dropped when a frame fails, so the next capture
  // looks the window up again (and says when it is gone).
  std::unique_ptr<ScreenFrameStream> windowStream_;
  int64_t streamWindowId_ = -1;
  bool streamShowsCursor_ = false;
};

}  // namespace vm
