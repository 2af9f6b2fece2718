#include "recording/ScreenRecorder.h"

#include "platform/ThreadName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <unistd.h>

#include "core/SessionFile.h"
#include "core/Log.h"
#include "core/MarkupFonts.h"
#include "core/PngEncoder.h"
#include "core/SessionNaming.h"
#include "core/StorageManager.h"
#include "core/ThumbnailCache.h"
#include "core/VistamarkError.h"
#include "core/WindowDiscovery.h"
#include "platform/AllocatorPolicy.h"
#include "platform/Clock.h"
#include "platform/DisplayProvider.h"
#include "platform/Geometry.h"
#include "platform/MediaCapture.h"
#include "platform/PlatformError.h"
#include "platform/PromptThread.h"
#include "platform/WorkerPool.h"
#include "recording/CameraBorder.h"
#include "recording/ChangeDescription.h"
#include "recording/FrameComparison.h"
#include "recording/KeyframeRenderer.h"
#include "recording/NoVideoOutput.h"
#include "recording/RecordingManifest.h"
#include "recording/RecordingTargetLabel.h"
#include "recording/ScreenCaptureFrameSource.h"

namespace vm {
namespace {

const QString kStartFrameName = QStringLiteral("frame-000-start.png");

QDateTime now() { return Clock::shared()->now(); }

// Frame numbers in file names have at least three digits.
QString frameNumber(int64_t number) { return QString::asprintf("%03lld", (long long)number); }

// The text of the exception being handled, as the timeline and the log show it: one line.
QString currentErrorText() {
  try {
    throw;
  } catch (const VistamarkError& error) {
    return SessionNaming::singleLine(error.description());
  } catch (const PlatformError& error) {
    return SessionNaming::singleLine(error.message());
  } catch (const std::exception& error) {
    return SessionNaming::singleLine(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

double secondsBetween(const QDateTime& from, const QDateTime& to) {
  return double(from.msecsTo(to)) / 1000.0;
}


}  // namespace

ScreenRecorder::ScreenRecorder(StorageManager& storage, std::shared_ptr<RecordingFrameSource> frames,
                               std::shared_ptr<RecorderVideoOutput> videoWriter, Ticks ticks)
    : storage_(storage),
      frames_(frames ? std::move(frames) : std::make_shared<ScreenCaptureFrameSource>()),
      videoWriter_(videoWriter ? std::move(videoWriter) : std::make_shared<NoVideoOutput>()),
      ticks_(ticks) {
  // Keyframe labels are drawn on the recorder's thread; the fonts are registered here, on the
  // thread that builds the recorder.
  MarkupFonts::ensureLoaded();
  state_.startTime = now();
  // Keyframes are drawn and saved behind the capture, on a queue of their own, at the app's own
  // priority: the timeline is the recording's work as much as the video is, and the stop waits
  // for the analyses queued (at a lower priority it waited seconds for them on a busy machine).
  thread_ = std::thread([this] {
    nameThisThread("recorder");
    // The capture keeps its deadlines on a busy machine.
    askForShortTimeSlices();
    threadMain();
  });
}

ScreenRecorder::~ScreenRecorder() {
  // A recording still running when its owner goes (the agent's host closed the `--mcp` process)
  // is stopped the usual way, so its folder gets its end frame and manifest. Once the
  // application object is gone (static destruction) the desktop may be too: nothing is captured.
  if (QCoreApplication::instance() && isRecording()) {
    try {
      stopRecording();
    } catch (...) {
      // Stopped in between by someone else.
    }
  }
  {
    std::lock_guard lock(queueMutex_);
    shuttingDown_ = true;
  }
  queueChanged_.notify_all();
  thread_.join();
}

// ---- operations ----

QString ScreenRecorder::startRecording(const QString& appName, int64_t intervalMs, const QString& source) {
  // An empty name is contained in every application name; it names none.
  std::vector<WindowInfo> windows;
  if (!appName.isEmpty()) windows = WindowDiscovery::findWindows(appName);
  if (windows.empty()) {
    throw VistamarkError::invalidArguments(QStringLiteral("No window found for '") + appName +
                                           QStringLiteral("'"));
  }
  const WindowInfo& window = windows.front();
  return startRecording(RecordingTarget::window(window.appName, window.windowId), intervalMs, source);
}

QString ScreenRecorder::startRecording(const RecordingTarget& target, int64_t intervalMs,
                                       const QString& source) {
  return runOnRecorderThread([&] { return doStart(target, intervalMs, source); });
}

QString ScreenRecorder::stopRecording() { return stopRecordingReport().sessionId; }

QString ScreenRecorder::stopRecordingSession(const QString& sessionId) {
  return stopRecordingReport(sessionId).sessionId;
}

ScreenRecorder::Stopped ScreenRecorder::stopRecordingReport(const std::optional<QString>& sessionId) {
  Stopped stopped;
  runOnRecorderThread([this, sessionId, &stopped] {
    stopped = doStop(sessionId);
    return stopped.sessionId;
  });
  return stopped;
}

void ScreenRecorder::pauseRecording(const QString& sessionId) {
  runOnRecorderThread([this, sessionId] {
    if (isSession(sessionId)) doPause();
    return QString();
  });
}

void ScreenRecorder::resumeRecording(const QString& sessionId) {
  runOnRecorderThread([this, sessionId] {
    if (isSession(sessionId)) doResume();
    return QString();
  });
}

bool ScreenRecorder::isSession(const QString& sessionId) const {
  if (sessionId.isEmpty()) return true;
  std::lock_guard lock(mutex_);
  return state_.sessionId == sessionId;
}

void ScreenRecorder::tickNow() {
  runOnRecorderThread([this] {
    doTick();
    return QString();
  });
  // A tick asked for by hand is over once its keyframe is saved.
  keyframes_.drain();
}

QString ScreenRecorder::doStart(const RecordingTarget& target, int64_t intervalMs, const QString& source) {
  {
    std::lock_guard lock(mutex_);
    if (state_.isRecording) {
      throw VistamarkError::invalidArguments(QStringLiteral("Already recording. Call stop_recording first."));
    }
  }
  if (intervalMs < kMinIntervalMs || intervalMs > kMaxIntervalMs) {
    throw VistamarkError::invalidArguments(
        QStringLiteral("interval must be between %1 and %2 milliseconds (got %3)")
            .arg(kMinIntervalMs)
            .arg(kMaxIntervalMs)
            .arg(intervalMs));
  }
  const RecordingTargetLabel label = RecordingTargetLabel::of(target);
  const QDateTime startTime = now();
  const StorageManager::SessionDirectory session = storage_.createSessionDir();
  const bool fromAgent = source == QLatin1String("mcp");

  loop_ = Loop{};
  returningMemory_.emplace();
  loop_.target = target;
  loop_.intervalMs = intervalMs;
  // An agent's frames never show the pointer: it may sit over something private.
  loop_.showCursorInFrames = fromAgent ? false : storage_.showCursorInRecording();
  loop_.cameraBorder = CameraBorder::color(storage_.cameraBorderColor());
  {
    std::lock_guard lock(mutex_);
    state_.appName = label.appName;
    state_.sessionId = session.id;
    state_.sessionDir = session.dir;
    state_.frameIndex = 0;
    state_.timeline.clear();
    state_.startTime = startTime;
    state_.pollCursor = 0;
    state_.notSaved.clear();
    state_.notSavedReason.clear();
    state_.source = source;
    state_.isPaused = false;
    state_.totalPausedDuration = 0;
    state_.pauseStartTime.reset();
    state_.isRecording = true;
  }

  Log::line(QStringLiteral("glimmerpad: capturing start frame for ") + Log::excerpt(label.text) + QStringLiteral("..."));
  RecordedFrame first;
  try {
    first = frames_->capture(target, loop_.showCursorInFrames);
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      state_.isRecording = false;
      state_.sessionDir.reset();
    }
    returningMemory_.reset();
    // The folder is still empty: leave nothing behind for a recording that never began.
    QDir().rmdir(session.dir);
    throw;
  }
  const QByteArray png = encodePngFast(first.image);
  Log::line(QStringLiteral("glimmerpad: start frame captured (%1 bytes)").arg(png.size()));
  // A recording that cannot keep its first frame keeps nothing: it does not start.
  QString writeError;
  const QString startPath = session.dir + QLatin1Char('/') + kStartFrameName;
  InProgressRecord::Facts facts{session.id, source, label.appName, label.text, startTime};
  bool started = SessionFile::write(session.dir, kStartFrameName, png, 0644, &writeError);
  if (started) {
    std::lock_guard lock(mutex_);
    started = record_.create(session.dir, facts, &writeError);
  }
  if (!started) {
    {
      std::lock_guard lock(mutex_);
      state_.isRecording = false;
      state_.sessionDir.reset();
    }
    QFile::remove(startPath);
    QDir().rmdir(session.dir);
    returningMemory_.reset();
    const QString text = QStringLiteral("Recording not started: cannot write into ") +
                         storage_.displayPath(session.dir) + QStringLiteral(" (") + writeError +
                         QStringLiteral(")");
    Log::line(QStringLiteral("glimmerpad: ") + text);
    throw VistamarkError::notSaved(text);
  }
  // A new recording's first change must be seen as new, not as the last one's streak going on.
  keyframes_.post([this, image = first.image] {
    analysis_.previousFrame = image;
    analysis_.changes.reset();
  });
  // Done before the first tick, which finds the queue free for its analysis (it takes one at a
  // time).
  keyframes_.drain();

  append({startTime, QStringLiteral("recording_start"), QStringLiteral("Started monitoring ") + label.text,
          kStartFrameName, 0, 0});

  if (storage_.saveRawVideo()) {
    VideoWriterSettings settings;
    loop_.videoFps = storage_.videoFps();
    settings.fps = loop_.videoFps;
    if (!first.image.isNull()) {
      settings.width = first.image.width();
      settings.height = first.image.height();
    } else {
      settings.width = int(label.width != 0 ? label.width : first.width);
      settings.height = int(label.height != 0 ? label.height : first.height);
    }
    settings.outputDir = session.dir;
    // An agent must never be able to listen without the person seeing it.
    settings.microphone = !fromAgent && storage_.enableMic();
    settings.cameraBorder = loop_.cameraBorder;
    loop_.videoWriting = videoWriter_->start(settings);
  }

  // With video, frames are taken at the video's rate and analysed about once a second.
  loop_.tickMs = loop_.videoWriting ? std::max<int64_t>(1, 1000 / loop_.videoFps) : intervalMs;
  loop_.analysisPeriod = loop_.videoWriting ? loop_.videoFps : 1;
  loop_.active = true;
  skippedTicks_ = 0;
  // The video begins with a frame taken now that its encoder is open and the start frame is
  // saved, and the ticks follow one tick after it: the time those took is no gap in the picture.
  if (loop_.videoWriting) {
    const int64_t capturedAt = hostTimeMicros();
    try {
      const RecordedFrame opening = frames_->capture(loop_.target, loop_.showCursorInFrames);
      videoWriter_->appendFrame(opening.image.isNull() ? first.image : opening.image, cameraCompositing(), capturedAt);
    } catch (...) {
      if (!first.image.isNull()) videoWriter_->appendFrame(first.image, cameraCompositing(), capturedAt);
    }
  }
  restartSchedule();

  Log::line(QStringLiteral("glimmerpad: recording started for ") + Log::excerpt(label.text) +
            QStringLiteral(" (session ") + session.id + QStringLiteral(")"));
  return session.id;
}

void ScreenRecorder::doTick() {
  // A paused recording takes no ticks (its resume starts the schedule afresh); one asked for by
  // hand does nothing.
  if (!loop_.active || loop_.paused) return;
  loop_.tickCounter += 1;
  if (loop_.tickCounter % loop_.analysisPeriod == 0) loop_.analysisDue = true;
  // The capture never waits for the encoder: a frame it could not take now is dropped, and not
  // even captured unless the change analysis wants it and has room for it.
  const bool feedVideo = loop_.videoWriting && videoWriter_->readyForFrame();
  if (loop_.videoWriting && !feedVideo) ++loop_.framesDropped;
  if (loop_.videoWriting && !feedVideo && !(loop_.analysisDue && keyframes_.hasRoom(kQueuedAnalyses))) {
    scheduleNextTick(std::chrono::steady_clock::now());
    return;
  }
  RecordedFrame frame;
  const auto tickBegan = std::chrono::steady_clock::now();
  const int64_t capturedAt = hostTimeMicros();
  if (ticks_ == Ticks::automatic) loop_.lateStarts.add(tickBegan - loop_.schedule.deadline());
  try {
    // A frame the change analysis does not look at goes to the encoder alone, which may take the
    // screen's buffer as it is.
    frame = feedVideo && !loop_.analysisDue ? frames_->captureForVideo(loop_.target, loop_.showCursorInFrames)
                                            : frames_->capture(loop_.target, loop_.showCursorInFrames);
  } catch (...) {
    Log::line(QStringLiteral("glimmerpad: capture error in loop: ") + currentErrorText());
    scheduleNextTick(tickBegan);
    return;
  }
  const auto captured = std::chrono::steady_clock::now();
  loop_.captures.add(captured - tickBegan);
  if (!frame.image.isNull()) {
    if (feedVideo) {
      videoWriter_->appendFrame(frame.image, cameraCompositing(), capturedAt);
      loop_.handOvers.add(std::chrono::steady_clock::now() - captured);
    }
    if (loop_.analysisDue) loop_.analysisDue = !analyse(frame.image);
  }
  scheduleNextTick(tickBegan);
}

bool ScreenRecorder::analyse(const QImage& image) {
  // The capture never waits for the analysis: a queue still busy with earlier frames (a slow
  // keyframe on a loaded machine) gets the next tick's frame instead.
  if (!keyframes_.hasRoom(kQueuedAnalyses)) return false;
  int64_t frameIndex = 0;
  QDateTime startTime;
  std::optional<QString> dir;
  {
    std::lock_guard lock(mutex_);
    frameIndex = ++state_.frameIndex;
    startTime = state_.startTime;
    dir = state_.sessionDir;
  }
  keyframes_.post([this, image, frameIndex, at = now(), startTime, dir] {
    compareFrame(image, frameIndex, at, startTime, dir);
  });
  return true;
}

void ScreenRecorder::compareFrame(const QImage& image, int64_t frameIndex, const QDateTime& at,
                                  const QDateTime& startTime, const std::optional<QString>& dir) {
  if (analysis_.previousFrame.isNull()) {
    analysis_.previousFrame = image;
    return;
  }
  const std::vector<RegionDiff> cells = FrameComparison::diffFrames(analysis_.previousFrame, image);
  analysis_.previousFrame = image;
  if (cells.empty()) return;

  const ChangeTracker::Decision decision = analysis_.changes.analyse(cells);
  if (!decision.keyframe) return;

  const QString name = QStringLiteral("change-") + frameNumber(frameIndex) + QStringLiteral(".png");
  const QString sentence =
      ChangeDescription::describe(cells, decision.cellCount, decision.averageDiff, decision.major);
  const int64_t pendingMinor = analysis_.changes.takePendingMinorChanges();
  // An image that cannot be encoded still leaves its (empty) file under the name the entry
  // gives; one that could not be written is not named (the stop, after draining this queue,
  // reports it).
  const bool saved = dir && writeFrame(*dir, name, encodePngFast(KeyframeRenderer::render(image, cells)));
  {
    // Both entries at once: a poll sees the minor changes together with the change after them.
    const StateGuard held(mutex_);
    if (pendingMinor > 0)
      appendLocked(held, {at, QStringLiteral("minor_changes"),
                          QString::number(pendingMinor) +
                              QStringLiteral(" minor update(s) (continuous activity in active regions)"),
                          std::nullopt, 0, 0});
    appendLocked(held, {at, decision.major ? QStringLiteral("major_change") : QStringLiteral("visual_change"),
                        sentence, saved ? std::optional<QString>(name) : std::nullopt, decision.cellCount,
                        decision.averageDiff});
  }
  Log::line(QStringLiteral("glimmerpad: T+") + TimelineEntry::secondsText(startTime, at) + QStringLiteral("s ") +
            (decision.major ? QStringLiteral("MAJOR") : QStringLiteral("change")) + QStringLiteral(": ") + sentence);
}

void ScreenRecorder::flushPendingMinorChanges(const QString& details) {
  // The keyframe queue is drained: its state is the recorder thread's until the next start.
  const int64_t pending = analysis_.changes.takePendingMinorChanges();
  if (pending <= 0) return;
  append({now(), QStringLiteral("minor_changes"), QString::number(pending) + details, std::nullopt, 0, 0});
}

ScreenRecorder::Stopped ScreenRecorder::doStop(const std::optional<QString>& expectedSession) {
  QString sessionId;
  std::optional<QString> dir;
  QDateTime startTime;
  int64_t frameIndex = 0;
  {
    std::lock_guard lock(mutex_);
    if (!state_.isRecording || (expectedSession && state_.sessionId != *expectedSession))
      throw VistamarkError::invalidArguments(QStringLiteral("Not recording."));
    state_.isRecording = false;
    sessionId = state_.sessionId;
    dir = state_.sessionDir;
    startTime = state_.startTime;
    frameIndex = state_.frameIndex;
  }
  // Where the stop's time goes, logged at its end: a stop must return within seconds however busy
  // the machine is (an agent's relay waits 30 s).
  using StopClock = std::chrono::steady_clock;
  const auto stopBegan = StopClock::now();
  auto secondsSince = [](StopClock::time_point from) {
    return std::chrono::duration<double>(StopClock::now() - from).count();
  };
  // The capture loop ends here: what it had not yet reported goes in before the end entry.
  loop_.active = false;
  keyframes_.drain();
  const double analysisSeconds = secondsSince(stopBegan);
  const auto endFrameBegan = StopClock::now();
  if (const QString report = tickReport(); !report.isEmpty()) Log::line(report);
  flushPendingMinorChanges(QStringLiteral(" minor update(s) in active regions"));

  try {
    RecordedFrame last = frames_->capture(loop_.target, loop_.showCursorInFrames);
    const QString name = QStringLiteral("frame-") + frameNumber(frameIndex + 1) + QStringLiteral("-end.png");
    const bool saved = dir && writeFrame(*dir, name, encodePngFast(last.image));
    const QDateTime at = now();
    append({at, QStringLiteral("recording_end"),
            QStringLiteral("Recording stopped. Duration: ") + TimelineEntry::secondsText(startTime, at) +
                QStringLiteral("s, %1 frames analyzed.").arg(frameIndex),
            saved ? std::optional<QString>(name) : std::nullopt, 0, 0});
  } catch (...) {
    append({now(), QStringLiteral("recording_end"),
            QStringLiteral("Recording stopped (end frame capture failed: ") + currentErrorText() +
                QStringLiteral(")"),
            std::nullopt, 0, 0});
  }

  const double endFrameSeconds = secondsSince(endFrameBegan);
  const auto videoBegan = StopClock::now();
  const bool videoStarted = loop_.videoWriting;
  if (loop_.videoWriting && !videoWriter_->stop()) {
    const QString failure = videoWriter_->writeFailure();
    noteNotSaved(QStringLiteral("recording.mp4"),
                 failure.isEmpty() ? QStringLiteral("the video could not be finished") : failure);
  }
  loop_.videoWriting = false;
  const double videoSeconds = secondsSince(videoBegan);
  const auto filesBegan = StopClock::now();

  Stopped stopped;
  stopped.sessionId = sessionId;
  stopped.sessionDir = dir.value_or(QString());
  if (dir) {
    // The thumbnail comes before the manifest: once SESSION.md exists the folder is complete
    // and nothing more is written into it.
    ThumbnailCache::generate(*dir + QLatin1Char('/') + kStartFrameName, *dir);
    RecordingManifest::Facts facts;
    std::vector<TimelineEntry> timeline;
    {
      std::lock_guard lock(mutex_);
      facts.sessionId = sessionId;
      facts.startTime = startTime;
      facts.source = state_.source;
      facts.appName = state_.appName;
      facts.framesCaptured = state_.frameIndex;
      timeline = state_.timeline;
    }
    // The duration runs to the end entry, as a recovered manifest's does.
    facts.writtenAt = timeline.empty() ? now() : timeline.back().timestamp;
    QString writeError;
    stopped.manifestSaved = SessionFile::write(*dir, QStringLiteral("SESSION.md"),
                                               RecordingManifest::build(facts, timeline).toUtf8(), 0644, &writeError);
    if (!stopped.manifestSaved) noteNotSaved(QStringLiteral("SESSION.md"), writeError);
    // `latest` names complete folders only; a folder without its manifest keeps its in-progress
    // file, so a later start of the application can still complete it.
    releaseInProgressFile(stopped.manifestSaved);
    if (stopped.manifestSaved) storage_.updateLatestLink(*dir);
  }
  stopped.notSaved = loop_.notSaved;
  stopped.reason = loop_.notSavedReason;
  // What is kept all the same, for the person to be told where it is.
  if (videoStarted && (!stopped.notSaved.isEmpty() || !stopped.manifestSaved))
    stopped.videoSecondsKept = videoWriter_->playableSeconds();
  if (!stopped.notSaved.isEmpty()) {
    Log::line(QStringLiteral("glimmerpad: recording not fully saved (session ") + sessionId +
              QStringLiteral("): ") + stopped.notSaved.join(QStringLiteral(", ")) + QStringLiteral(" (") +
              stopped.reason + QStringLiteral(")"));
  }
  Log::line(QStringLiteral("glimmerpad: the stop took %1 s (the last analyses %2 s, the end frame %3 s, the video %4 s, "
                           "the manifest and thumbnail %5 s)")
                .arg(secondsSince(stopBegan), 0, 'f', 1)
                .arg(analysisSeconds, 0, 'f', 1)
                .arg(endFrameSeconds, 0, 'f', 1)
                .arg(videoSeconds, 0, 'f', 1)
                .arg(secondsSince(filesBegan), 0, 'f', 1));
  Log::line(QStringLiteral("glimmerpad: recording stopped (session ") + sessionId + QStringLiteral(")"));

  analysis_.previousFrame = QImage();
  // The source's buffers and stream go with the recording's frames.
  frames_->recordingEnded();
  {
    std::lock_guard lock(mutex_);
    state_.sessionDir.reset();
    state_.camera.enabled = false;
  }
  // The recording's frames and the encoder's buffers are free now; without this the allocator
  // keeps hundreds of megabytes of them for the process's whole life. From here on the process's
  // own settings hold again: a capture after the recording costs what it cost before.
  AllocatorPolicy::releaseFreePages();
  returningMemory_.reset();
  // What the callers free after the stop (a reply with the end frame) goes back a moment later.
  loop_.trimAt = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  return stopped;
}

void ScreenRecorder::doPause() {
  {
    std::lock_guard lock(mutex_);
    if (!state_.isRecording || state_.isPaused) return;
    state_.isPaused = true;
    state_.pauseStartTime = now();
  }
  loop_.paused = true;
  if (loop_.videoWriting) videoWriter_->setAudioPaused(true);
  Log::line(QStringLiteral("glimmerpad: recording paused"));
}

void ScreenRecorder::doResume() {
  {
    std::lock_guard lock(mutex_);
    if (!state_.isRecording || !state_.isPaused) return;
    if (state_.pauseStartTime) state_.totalPausedDuration += secondsBetween(*state_.pauseStartTime, now());
    state_.isPaused = false;
    state_.pauseStartTime.reset();
  }
  loop_.paused = false;
  if (loop_.videoWriting) videoWriter_->setAudioPaused(false);
  restartSchedule();
  Log::line(QStringLiteral("glimmerpad: recording resumed"));
}

void ScreenRecorder::append(TimelineEntry entry) {
  const StateGuard held(mutex_);
  appendLocked(held, std::move(entry));
}

void ScreenRecorder::appendLocked(const StateGuard&, TimelineEntry entry) {
  // The record on disk grows with the timeline: a recording that ends without its stop keeps it.
  record_.append(entry, state_.frameIndex);
  state_.timeline.push_back(std::move(entry));
}

bool ScreenRecorder::writeFrame(const QString& dir, const QString& name, const QByteArray& png) {
  // The recording goes on without the file; the stop says what is missing.
  QString error;
  if (SessionFile::write(dir, name, png, 0644, &error)) return true;
  noteNotSaved(name, error);
  return false;
}

void ScreenRecorder::noteNotSaved(const QString& name, const QString& reason) {
  if (loop_.notSaved.isEmpty()) {
    loop_.notSavedReason = reason;
    Log::line(QStringLiteral("glimmerpad: could not write ") + name + QStringLiteral(": ") + reason);
  }
  loop_.notSaved << name;
  // Polls tell of it while the recording runs.
  std::lock_guard lock(mutex_);
  state_.notSaved = loop_.notSaved;
  state_.notSavedReason = loop_.notSavedReason;
}

void ScreenRecorder::releaseInProgressFile(bool remove) {
  std::lock_guard lock(mutex_);
  record_.close(remove);
}

}  // namespace vm
