#pragma once
// Where a recording's frames come from: one still of the current target per call. The real
// source grabs the screen; tests script their frames.
#include <QImage>

#include <cstdint>

#include "recording/RecordingTarget.h"

namespace vm {

struct RecordedFrame {
  QImage image;
  // The size the capture reports for the target: a window's frame in points, a display's or a
  // region's size. Only the start uses it (for the video when no image could be had).
  int64_t width = 0;
  int64_t height = 0;
};

class RecordingFrameSource {
 public:
  virtual ~RecordingFrameSource() = default;
  // Throws VistamarkError or PlatformError when the target cannot be captured.
  virtual RecordedFrame capture(const RecordingTarget& target, bool showsCursor) = 0;
  // A frame only the video encoder reads (it reads colour alone): the source may hand over the
  // screen's own buffer without a copy, whose opaque pixels' fourth byte may then be anything.
  virtual RecordedFrame captureForVideo(const RecordingTarget& target, bool showsCursor) {
    return capture(target, showsCursor);
  }
  // The recording ended: what the source kept from frame to frame (a stream, its buffers) goes;
  // the next capture starts afresh.
  virtual void recordingEnded() {}
};

}  // namespace vm
