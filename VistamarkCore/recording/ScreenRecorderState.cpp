// Reading the recorder's state from any thread: each getter takes the state's lock and nothing
// waits for a capture.
#include "recording/ScreenRecorder.h"

#include "core/StorageManager.h"
#include "platform/Clock.h"

namespace vm {
namespace {

QDateTime now() { return Clock::shared()->now(); }

// Whole milliseconds turned into seconds, so 1,500 ms gives 1.5; negative when `to` lies before
// `from`.
double secondsBetween(const QDateTime& from, const QDateTime& to) {
  return double(from.msecsTo(to)) / 1000.0;
}

}  // namespace

bool ScreenRecorder::isRecording() const {
  std::lock_guard lock(mutex_);
  return state_.isRecording;
}

bool ScreenRecorder::recordingIsPaused() const {
  std::lock_guard lock(mutex_);
  return state_.isPaused;
}

std::optional<QString> ScreenRecorder::recordingSessionId() const {
  std::lock_guard lock(mutex_);
  // The id is given out only while recording; currentSessionDir and pollTimeline return what the
  // state holds whether or not a recording runs.
  if (!state_.isRecording) return std::nullopt;
  return state_.sessionId;
}

std::optional<QString> ScreenRecorder::currentSessionDir() const {
  std::lock_guard lock(mutex_);
  return state_.sessionDir;
}

QString ScreenRecorder::currentAppName() const {
  std::lock_guard lock(mutex_);
  return state_.appName;
}

double ScreenRecorder::activeElapsed() const {
  std::lock_guard lock(mutex_);
  if (!state_.isRecording) return 0;
  // One clock reading serves both subtractions, so the result stands still during a pause. Started
  // 60 s ago, with 10 s of earlier pauses and a pause open for 5 s: 60 - 10 - 5 = 45. Without a
  // pause start, value_or makes the open pause zero.
  const QDateTime at = now();
  double elapsed = secondsBetween(state_.startTime, at) - state_.totalPausedDuration;
  if (state_.isPaused) elapsed -= secondsBetween(state_.pauseStartTime.value_or(at), at);
  return elapsed;
}

void ScreenRecorder::setCameraCompositing(bool enabled, double relCenterX, double relCenterY,
                                          double diameterFraction) {
  std::lock_guard lock(mutex_);
  // All four values change under one lock, so cameraCompositing() cannot return a mix of old and
  // new.
  state_.camera = {enabled, relCenterX, relCenterY, diameterFraction};
}

CameraCompositing ScreenRecorder::cameraCompositing() const {
  std::lock_guard lock(mutex_);
  return state_.camera;
}

// Reading consumes: each call returns only the entries added since the previous call, whoever made
// it, so two pollers would split the events between them. timeline() returns them all and leaves
// the cursor alone.
ScreenRecorder::Poll ScreenRecorder::pollTimeline() {
  // Asked before the lock is taken: the video output is called with no lock of ours held.
  const QString videoFailure = videoWriter_->writeFailure();
  std::lock_guard lock(mutex_);
  Poll poll;
  for (size_t i = size_t(state_.pollCursor); i < state_.timeline.size(); ++i) {
    const TimelineEntry& entry = state_.timeline[i];
    QString line = entry.offsetText(state_.startTime) + QStringLiteral(" | ") + entry.event +
                   QStringLiteral(" | ") + entry.details;
    if (entry.keyframe) line += QStringLiteral(" | ") + *entry.keyframe;
    poll.events << line;
  }
  state_.pollCursor = int64_t(state_.timeline.size());
  poll.sessionId = state_.sessionId;
  poll.sessionDir = state_.sessionDir.value_or(QString());
  poll.notSaved = state_.notSaved;
  poll.notSavedReason = state_.notSavedReason;
  if (state_.isRecording) {
    // The video's writes fail as the disk fills: said while it happens, not only at the stop.
    if (!videoFailure.isEmpty() && !poll.notSaved.contains(QStringLiteral("recording.mp4"))) {
      // Only this poll's copy is changed, so the failure is worked out anew at each call. A reason
      // already given for another unsaved file is kept.
      if (poll.notSaved.isEmpty()) poll.notSavedReason = videoFailure;
      poll.notSaved << QStringLiteral("recording.mp4");
    }
  }
  return poll;
}

std::optional<QString> ScreenRecorder::framePath(const QString& filename) const {
  // Checked before the name becomes part of a path. Whether the file exists is not looked at.
  if (!StorageManager::isValidSessionId(filename)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!state_.sessionDir) return std::nullopt;
  return *state_.sessionDir + QLatin1Char('/') + filename;
}

std::vector<TimelineEntry> ScreenRecorder::timeline() const {
  std::lock_guard lock(mutex_);
  // Copied under the lock, so the caller can walk the entries while new ones are added.
  return state_.timeline;
}

int64_t ScreenRecorder::frameIndex() const {
  std::lock_guard lock(mutex_);
  return state_.frameIndex;
}

int64_t ScreenRecorder::skippedTicks() const { return skippedTicks_; }

}  // namespace vm
