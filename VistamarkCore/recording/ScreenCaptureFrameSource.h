#pragma once
// Recording frames from the screen: the one place where the recorder calls ScreenCapture. The
// target is looked up once and then read frame after frame; the recorder's thread alone calls it.
#include <QSize>

#include <memory>

#include "platform/ScreenFrameStream.h"
#include "recording/RecordingFrameSource.h"

namespace vm {

class ScreenCaptureFrameSource : public RecordingFrameSource {
 public:
  RecordedFrame capture(const RecordingTarget& target, bool showsCursor) override;
  RecordedFrame captureForVideo(const RecordingTarget& target, bool showsCursor) override;
  void recordingEnded() override;

 private:
  // Whether the open stream reads `target` as asked.
  bool streams(const RecordingTarget& target, bool showsCursor) const;
  void open(const RecordingTarget& target, bool showsCursor);
  RecordedFrame read(const RecordingTarget& target, bool showsCursor, bool forVideo);

  // The target being read frame after frame; dropped when a frame fails, so the next capture
  // looks the target up again (and says when it is gone).
  std::unique_ptr<ScreenFrameStream> stream_;
  RecordingTarget streamTarget_;
  bool streamShowsCursor_ = false;
  // The size a capture reports for the target (a display's or a region's), found at the open.
  QSize reportedSize_;
};

}  // namespace vm
