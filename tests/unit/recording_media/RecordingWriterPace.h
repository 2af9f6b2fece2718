#pragma once
// Frames handed to a video writer at the capture loop's pace, in real time.
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "recording/media/RecordingVideoWriter.h"

namespace recording_media_test {

// The host times of the first and the last frame handed over.
struct AppendedSpan {
  int64_t firstUs = 0;
  int64_t lastUs = 0;
};

// Appends frames at `fps` for `seconds` of wall time, as the capture loop would. On a loaded
// machine the frames come later than their pace: the times returned are the ones they were
// stamped with.
inline AppendedSpan recordFor(vm::RecordingVideoWriter& writer, const QImage& frame, int fps, double seconds) {
  const int64_t end = vm::hostTimeMicros() + int64_t(seconds * 1e6);
  int64_t next = vm::hostTimeMicros();
  AppendedSpan span;
  while (next < end) {
    const int64_t now = vm::hostTimeMicros();
    writer.appendVideoFrame(frame, now);
    if (span.firstUs == 0) span.firstUs = now;
    span.lastUs = now;
    next += 1000000 / fps;
    std::this_thread::sleep_for(std::chrono::microseconds(std::max<int64_t>(0, next - vm::hostTimeMicros())));
  }
  return span;
}

}  // namespace recording_media_test
