#pragma once
// Recording frames from the screen: the one place where the recorder calls ScreenCapture.
#include "recording/RecordingFrameSource.h"

namespace vm {

class ScreenCaptureFrameSource : public RecordingFrameSource {
 public:
  RecordedFrame capture(const RecordingTarget& target, bool showsCursor) override;
};

}  // namespace vm
