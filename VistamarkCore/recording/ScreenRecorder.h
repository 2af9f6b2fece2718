#pragma once
// The recording engine: at most one recording at a time, whoever starts it (the person's
// workflow with source "human", the agent's tools with "mcp"). A recording samples its target at
// a fixed interval, keeps a timeline of what changed, saves a start frame, keyframes of changed
// areas and an end frame into a new session folder, and writes the folder's SESSION.md at stop.
//
// Every operation that changes the recording (start, each capture tick, pause, resume, stop)
// runs on the recorder's own thread, one after the other and each to completion: a stop that
// arrives during a start's first capture waits for the start, and a start that arrives during
// a stop waits until the stop has written its manifest. The public calls block until their
// operation has run; callers on the main thread run them on a worker. Polling and the getters
// read the state directly and never wait for a capture.
//
// Build one in the composition root and pass it to its users.
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "recording/ChangeTracker.h"
#include "recording/DurationHistogram.h"
#include "recording/InProgressRecord.h"
#include "recording/RecordingFrameSource.h"
#include "recording/RecordingTarget.h"
#include "recording/RecorderVideoOutput.h"
#include "recording/TickSchedule.h"
#include "recording/TimelineEntry.h"
#include "recording/media/SerialQueue.h"
#include "platform/AllocatorPolicy.h"

namespace vm {

class StorageManager;

class ScreenRecorder {
  using StateGuard = std::lock_guard<std::mutex>;

 public:
  // Automatic: the recorder's thread ticks by itself at the recording's cadence. Manual: it
  // ticks only when tickNow() asks (tests and benchmarks with a scripted clock).
  enum class Ticks { automatic, manual };

  struct Poll {
    QStringList events;
    QString sessionId;
    QString sessionDir;  // empty when there is no current session folder
    // Files of the current recording that could not be written so far ("recording.mp4" while the
    // video's writes fail), and the system's reason for the first of them.
    QStringList notSaved;
    QString notSavedReason;
  };

  // What a stop left on disk.
  struct Stopped {
    QString sessionId;
    bool manifestSaved = false;  // SESSION.md was written: the folder is complete, `latest` names it
    QStringList notSaved;        // files of the recording that could not be written, in order
    QString reason;              // the system's reason for the first of them
    QString sessionDir;          // the folder, whether or not the manifest went in
    // When something was not saved: how much of the video the folder holds all the same (seconds
    // of playable picture); none without a readable video.
    std::optional<double> videoSecondsKept;
  };

  // The hidden file that marks a recording folder as being written: it holds what a manifest
  // needs, its timeline included, and is locked by the recording process while it runs.
  static constexpr const char* kInProgressFileName = InProgressRecord::kFileName;

  // Intervals the recorder accepts at all (milliseconds); tools apply tighter limits.
  static constexpr int64_t kMinIntervalMs = 1;
  static constexpr int64_t kMaxIntervalMs = 24 * 3600 * 1000;

  // Sessions go to `storage`, which also holds the recording settings. Null arguments give the
  // screen as frame source and no video.
  explicit ScreenRecorder(StorageManager& storage, std::shared_ptr<RecordingFrameSource> frames = nullptr,
                          std::shared_ptr<RecorderVideoOutput> videoWriter = nullptr,
                          Ticks ticks = Ticks::automatic);
  // Stops a running recording first.
  ~ScreenRecorder();
  ScreenRecorder(const ScreenRecorder&) = delete;
  ScreenRecorder& operator=(const ScreenRecorder&) = delete;

  // Records the first window whose application name contains `appName` (any letter case).
  // Throws VistamarkError::invalidArguments when none does. Returns the session id.
  QString startRecording(const QString& appName, int64_t intervalMs, const QString& source);
  // Throws invalidArguments while recording, the first capture's error, or notSaved when the start
  // frame cannot be written (the recorder is idle again then and no folder is left behind).
  // Returns the session id.
  QString startRecording(const RecordingTarget& target, int64_t intervalMs, const QString& source);
  // Throws invalidArguments "Not recording." when idle. Returns the stopped session's id once its
  // end frame, manifest and `latest` link are written.
  QString stopRecording();
  // Stops the recording only while it is still the session `sessionId`: one stopped or replaced
  // in the meantime (an agent's stop_recording, then its own start) is left alone and this
  // throws invalidArguments "Not recording.".
  QString stopRecordingSession(const QString& sessionId);
  // Either stop, with what could not be written. The `latest` link moves only when the manifest
  // was written.
  Stopped stopRecordingReport(const std::optional<QString>& sessionId = std::nullopt);
  // With a session id, only while the recording is still that session: the person's pill must
  // not pause or resume a recording an agent started after stopping theirs.
  void pauseRecording(const QString& sessionId = {});
  void resumeRecording(const QString& sessionId = {});
  // One capture tick, run on the recorder's thread; returns when it has run.
  void tickNow();

  bool isRecording() const;
  bool recordingIsPaused() const;
  std::optional<QString> recordingSessionId() const;
  std::optional<QString> currentSessionDir() const;
  QString currentAppName() const;
  // Seconds recorded so far without the pauses; 0 when idle.
  double activeElapsed() const;
  void setCameraCompositing(bool enabled, double relCenterX, double relCenterY, double diameterFraction);
  CameraCompositing cameraCompositing() const;
  // The timeline lines added since the previous poll ("T+12.0s | visual_change | ... | change-012.png").
  Poll pollTimeline();
  // The file `filename` in the current session folder; nothing when there is no session folder
  // or the name is not one plain file name.
  std::optional<QString> framePath(const QString& filename) const;

  // The current or last recording's timeline and analysed-frame count.
  std::vector<TimelineEntry> timeline() const;
  int64_t frameIndex() const;
  // Ticks of the current or last recording given up because the loop ran a whole tick late.
  int64_t skippedTicks() const;

 private:
  // State read from other threads, behind `mutex_`.
  struct Published {
    bool isRecording = false;
    bool isPaused = false;
    double totalPausedDuration = 0;
    std::optional<QDateTime> pauseStartTime;
    QString sessionId;
    std::optional<QString> sessionDir;
    QString appName;
    std::vector<TimelineEntry> timeline;
    QDateTime startTime;
    int64_t frameIndex = 0;
    int64_t pollCursor = 0;
    QString source = QStringLiteral("mcp");
    CameraCompositing camera;
    QStringList notSaved;
    QString notSavedReason;
  };

  // State of the recorder thread alone.
  struct Loop {
    bool active = false;
    // Mirrors the published pause: while paused the loop takes no ticks at all, and the resume
    // starts the schedule afresh.
    bool paused = false;
    RecordingTarget target;
    int64_t intervalMs = 1000;
    bool showCursorInFrames = false;
    std::optional<QColor> cameraBorder;
    bool videoWriting = false;
    int64_t videoFps = 5;
    int64_t tickMs = 1000;
    int64_t analysisPeriod = 1;
    int64_t tickCounter = 0;
    // A frame is due for the change analysis (the keyframe queue was still busy with the last).
    bool analysisDue = false;
    QStringList notSaved;
    QString notSavedReason;
    TickSchedule schedule;
    // Where each tick's time went: how late it began, its capture, handing the frame to the
    // video (which waits while the encoder's queue is full). Logged at the stop.
    DurationHistogram lateStarts;
    DurationHistogram captures;
    DurationHistogram handOvers;
    // Frames the video did not get because its encoder was a second behind (not captured at all
    // unless the change analysis wanted the frame).
    int64_t framesDropped = 0;
    std::chrono::steady_clock::time_point loopStartedAt;
    QStringList skippedAt;  // "T+12.3s (2)" for the first few places ticks were given up
    int64_t skipPlaces = 0;  // places ticks were given up, named or not
    // When the memory freed after a stop is handed back to the system once more.
    std::optional<std::chrono::steady_clock::time_point> trimAt;
  };

  // Runs `operation` on the recorder thread and waits for it; its error is thrown again here.
  QString runOnRecorderThread(std::function<QString()> operation);
  void threadMain();

  QString doStart(const RecordingTarget& target, int64_t intervalMs, const QString& source);
  // With `expectedSession`, only that session is stopped.
  Stopped doStop(const std::optional<QString>& expectedSession = std::nullopt);
  void doPause();
  // Whether the recording is the session `sessionId`; an empty id matches any.
  bool isSession(const QString& sessionId) const;
  void doResume();
  void doTick();
  // Frames waiting for the change analysis, or being analysed, at most: one at a time, so that
  // on a busy machine the analyses give way to the video and a stop waits for one at most.
  static constexpr size_t kQueuedAnalyses = 1;
  // Hands `image` to the change analysis on the keyframe queue; false (and nothing counted) when
  // the queue is still busy with earlier frames.
  bool analyse(const QImage& image);
  // On the keyframe queue: compares the frame with the one analysed before it and saves a
  // keyframe when the change is one.
  void compareFrame(const QImage& image, int64_t frameIndex, const QDateTime& at, const QDateTime& startTime,
                    const std::optional<QString>& dir);
  void append(TimelineEntry entry);
  void appendLocked(const StateGuard& held, TimelineEntry entry);
  void flushPendingMinorChanges(const QString& details);
  // False when the file could not be written; it is then noted as not saved. Runs on the
  // recorder thread or, for keyframes, on the keyframe queue, which the stop drains first.
  bool writeFrame(const QString& dir, const QString& name, const QByteArray& png);
  void noteNotSaved(const QString& name, const QString& reason);
  void releaseInProgressFile(bool remove);
  // After a tick whose capture began at `tickBegan`: the next deadline of the fixed schedule.
  void scheduleNextTick(std::chrono::steady_clock::time_point tickBegan);
  // From now on, one tick apart (a start, a resume).
  void restartSchedule();
  // The line the stop logs about the capture loop's ticks; empty without any.
  QString tickReport() const;

  StorageManager& storage_;
  std::shared_ptr<RecordingFrameSource> frames_;
  std::shared_ptr<RecorderVideoOutput> videoWriter_;
  const Ticks ticks_;

  // The locking rule: `mutex_` guards `state_` and `record_` only. It is held in short scopes
  // that call nothing that could take it again (no other member function, no capture, no video
  // writer, no queue) and never across a wait. A member function that needs it held takes its
  // guard as an argument and ends in "Locked"; every other one is called without it. The
  // recorder thread's own state (`loop_`) needs no lock.
  mutable std::mutex mutex_;
  Published state_;
  // The current recording's in-progress record; appended to behind `mutex_`.
  InProgressRecord record_;
  // Deadlines given up by the current or last recording; the recorder thread writes it.
  std::atomic<int64_t> skippedTicks_{0};

  Loop loop_;
  // From a start to the end of its stop: what the recording frees goes back to the system.
  std::optional<AllocatorPolicy::ReturnFreedMemory> returningMemory_;

  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<std::function<void()>> queue_;
  bool shuttingDown_ = false;
  std::thread thread_;

  // State of the keyframe queue alone: the frame analysed last and the run of changes so far.
  struct Analysis {
    QImage previousFrame;
    ChangeTracker changes;
  };
  Analysis analysis_;

  // Frames are compared here, and keyframes drawn, encoded and saved, their entries appended
  // once the file is there: neither holds up the next capture. Last: it finishes its work while
  // the state it appends to still exists.
  SerialQueue keyframes_{"rec-keyframes"};
};

}  // namespace vm
