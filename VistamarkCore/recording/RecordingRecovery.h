#pragma once
// Completes a recording folder whose recording ended without its stop (the process was killed or
// crashed): its SESSION.md is the one the stop would have written, from the timeline the
// recorder kept in its in-progress record, with a line saying that the recording was interrupted
// (and an end entry when the recording never reached its own). A record without a timeline (an
// older version's) leaves the keyframes on disk to stand for it. The video's length is read from
// the session's own "recording.mp4" only: a regular file in the folder, by the MP4 demuxer.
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
