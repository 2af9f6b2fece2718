#pragma once
// Frames handed to a video writer at the capture loop's pace, in real time.
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "recording/media/RecordingVideoWriter.h"

namespace recording_media_test {

// Appends frames at `fps` for `seconds` of wall time, as the capture loop would.
inline void recordFor(vm::RecordingVideoWriter& writer, const QImage& frame, int fps, double seconds) {
  const int64_t end = vm::hostTimeMicros() + int64_t(seconds * 1e6);
  int64_t next = vm::hostTimeMicros();
  while (next < end) {
    writer.appendVideoFrame(frame);
    next += 1000000 / fps;
    std::this_thread::sleep_for(std::chrono::microseconds(std::max<int64_t>(0, next - vm::hostTimeMicros())));
  }
}

}  // namespace recording_media_test
