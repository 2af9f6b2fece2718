#pragma once
// Completes a recording folder whose recording ended without its stop (the process was killed or
// crashed): its SESSION.md is written from what the disk holds (the start frame, the keyframes,
// the video's length), saying that the recording was interrupted. The in-progress file the
// recorder left there gives the source, the application and the start time.
#include <QString>

#include <optional>

namespace vm {

class RecordingRecovery {
 public:
  RecordingRecovery() = delete;

  struct Completed {
    int64_t keyframes = 0;
    std::optional<double> videoSeconds;  // none without a readable "recording.mp4"
  };

  // Whether `dir` is a recording that was interrupted: a start frame and no SESSION.md.
  static bool isInterrupted(const QString& dir);
  // Writes SESSION.md into `dir` and removes the in-progress file; none when it cannot be written.
  static std::optional<Completed> complete(const QString& dir);
};

}  // namespace vm
