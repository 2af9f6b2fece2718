// The recorder over scripted frames and a fake clock: the timeline, SESSION.md and the folder of
// a scripted sequence, polling, pause and resume, start failures, video and privacy rules.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

#include "RecordingFixture.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/VistamarkError.h"

using namespace recording_test;

namespace {

QString errorText(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const vm::VistamarkError& error) {
    return error.description();
  } catch (const vm::PlatformError& error) {
    return error.message();
  }
  return "no error";
}

int64_t mtimeNs(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

TEST_F(RecorderTest, ScriptedSequenceGivesGoldenTimelineManifestAndFolder) {
  // A title with a line break and a "|": one line everywhere, escaped in the table.
  desktop_->window(kWindowId)->title = QString("Docs | draft\nsecond");
  vm::LogCapture log;
  const QDateTime start = clock_->now();
  const QString id = recorder_->startRecording("fire", 1000, "mcp");
  const QString dir = sessionsDir() + "/" + id;
  EXPECT_EQ(recorder_->currentSessionDir(), dir);
  EXPECT_EQ(recorder_->recordingSessionId(), id);
  EXPECT_EQ(recorder_->currentAppName(), "Firefox");

  const QColor red(255, 0, 0), blue(0, 0, 255);
  tickWith(frame(kGray));                         // 1: nothing changed
  tickWith(frame(kGray, {{0, 0}, {1, 0}}));        // 2: new activity, keyframe
  tickWith(frame(kGray, {{0, 0}, {1, 0}}, red));   // 3: same cells again: coalesced
  tickWith(frame(kGray, {{0, 0}, {1, 0}}, blue));  // 4: coalesced
  tickWith(frame(Qt::black));                      // 5: everything: major
  tickWith(frame(Qt::black, {{7, 5}}, red));       // 6: a cell that also changed in 5: coalesced
  const QImage seventh = frame(Qt::black, {{7, 5}, {3, 2}}, red);
  tickWith(seventh);                               // 7: new activity elsewhere
  QImage eighth = seventh;
  QPainter(&eighth).fillRect(3 * 40, 2 * 40, 40, 8, Qt::white);
  tickWith(eighth);                                // 8: coalesced, reported at stop
  clock_->advanceMs(1000);
  EXPECT_EQ(recorder_->stopRecording(), id);

  const QString label = "Firefox — Docs | draft second (320x240)";
  const QString expected =
      "# Glimmerpad Session\n"
      "\n"
      "- **Session ID:** " + id + "\n"
      "- **Timestamp:** " + start.toUTC().toString(Qt::ISODate) + "\n"
      "- **Type:** recording\n"
      "- **Source:** mcp\n"
      "- **App:** Firefox\n"
      "- **Duration:** 9.0s\n"
      "- **Frames captured:** 8\n"
      "- **Start frame:** frame-000-start.png\n"
      "- **End frame:** frame-009-end.png\n"
      "\n"
      "## Timeline\n"
      "\n"
      "| Time | Event | Details | Screenshot |\n"
      "|------|-------|---------|------------|\n"
      "| T+0.0s | recording_start | Started monitoring Firefox — Docs \\| draft second (320x240) | frame-000-start.png |\n"
      "| T+2.0s | visual_change | New activity in top-left area (2 cells changed). | change-002.png |\n"
      "| T+5.0s | minor_changes | 2 minor update(s) (continuous activity in active regions) | — |\n"
      "| T+5.0s | major_change | Major visual update (100% of screen, avg 100% diff). Likely: full content refresh or navigation. | change-005.png |\n"
      "| T+7.0s | minor_changes | 1 minor update(s) (continuous activity in active regions) | — |\n"
      "| T+7.0s | visual_change | New activity in middle-center area (1 cells changed). | change-007.png |\n"
      "| T+9.0s | minor_changes | 1 minor update(s) in active regions | — |\n"
      "| T+9.0s | recording_end | Recording stopped. Duration: 9.0s, 8 frames analyzed. | frame-009-end.png |\n"
      "\n"
      "## Summary\n"
      "\n"
      "- **Major changes:** 1 (saved as diff summary frames)\n"
      "- **Minor changes:** 2 visual + 4 coalesced minor updates\n"
      "- **Detection grid:** 8x6 cells\n"
      "\n"
      "*Future: semantic region detection (ISSUE 007) will replace grid with VLM-identified UI elements.*\n";
  EXPECT_EQ(read(dir + "/SESSION.md"), expected);
  EXPECT_EQ(files(dir), QStringList({"SESSION.md", "change-002.png", "change-005.png", "change-007.png",
                                     "frame-000-start.png", "frame-009-end.png", "thumbnail.png"}));
  EXPECT_EQ(QImage(dir + "/change-002.png").size(), QSize(kFrameWidth, kFrameHeight));
  EXPECT_EQ(QImage(dir + "/frame-009-end.png").pixelColor(300, 10), QColor(Qt::black));

  // Nothing lands in the folder after its manifest; the latest link names it.
  for (const QString& name : files(dir)) EXPECT_LE(mtimeNs(dir + "/" + name), mtimeNs(dir + "/SESSION.md")) << name.toStdString();
  EXPECT_EQ(vm::StorageManager::shared().latestSessionDir(), QFileInfo(dir).canonicalFilePath());

  // Polling after stop: every line once, the old id, no folder.
  vm::ScreenRecorder::Poll poll = recorder_->pollTimeline();
  EXPECT_EQ(poll.sessionId, id);
  EXPECT_EQ(poll.sessionDir, "");
  ASSERT_EQ(poll.events.size(), 8);
  EXPECT_EQ(poll.events[0], "T+0.0s | recording_start | Started monitoring " + label + " | frame-000-start.png");
  EXPECT_EQ(poll.events[1], "T+2.0s | visual_change | New activity in top-left area (2 cells changed). | change-002.png");
  EXPECT_EQ(poll.events[2], "T+5.0s | minor_changes | 2 minor update(s) (continuous activity in active regions)");
  EXPECT_TRUE(recorder_->pollTimeline().events.isEmpty());
  EXPECT_FALSE(recorder_->recordingSessionId());
  EXPECT_FALSE(recorder_->framePath("change-002.png"));

  EXPECT_TRUE(log.contains("glimmerpad: capturing start frame for " + label + "..."));
  EXPECT_TRUE(log.contains("glimmerpad: recording started for " + label + " (session " + id + ")"));
  EXPECT_TRUE(log.contains("glimmerpad: T+5.0s MAJOR: Major visual update (100% of screen, avg 100% diff). "
                           "Likely: full content refresh or navigation."));
  EXPECT_TRUE(log.contains("glimmerpad: recording stopped (session " + id + ")"));
}

TEST_F(RecorderTest, PollingReturnsEachEntryOnce) {
  const QString id = recorder_->startRecording(vm::RecordingTarget::fullScreen(1), 1000, "human");
  vm::ScreenRecorder::Poll poll = recorder_->pollTimeline();
  EXPECT_EQ(poll.events, QStringList({"T+0.0s | recording_start | Started monitoring Full Screen (1920x1080) | "
                                      "frame-000-start.png"}));
  EXPECT_EQ(poll.sessionId, id);
  EXPECT_EQ(poll.sessionDir, sessionsDir() + "/" + id);
  EXPECT_TRUE(recorder_->pollTimeline().events.isEmpty());
  tickWith(frame(kGray, {{4, 4}}), 12000);
  EXPECT_EQ(recorder_->pollTimeline().events,
            QStringList({"T+12.0s | visual_change | New activity in bottom-center area (1 cells changed). | "
                         "change-001.png"}));
  EXPECT_EQ(recorder_->framePath("change-001.png"), sessionsDir() + "/" + id + "/change-001.png");
  for (const QString bad : {"", ".", "..", "../x.png", "a/b"}) EXPECT_FALSE(recorder_->framePath(bad));
  recorder_->stopRecording();

  // Before any recording, both texts are empty.
  vm::ScreenRecorder fresh(vm::StorageManager::shared(), frames_, writer_, vm::ScreenRecorder::Ticks::manual);
  poll = fresh.pollTimeline();
  EXPECT_TRUE(poll.events.isEmpty());
  EXPECT_EQ(poll.sessionId, "");
  EXPECT_EQ(poll.sessionDir, "");
  EXPECT_EQ(fresh.currentAppName(), "");
}

TEST_F(RecorderTest, PauseStopsCapturesAndElapsedTime) {
  vm::LogCapture log;
  recorder_->startRecording(vm::RecordingTarget::region(QRectF(10.7, 20, 300.9, 200.2), 1), 1000, "human");
  tickWith(frame(kGray));
  clock_->advanceMs(1000);
  EXPECT_DOUBLE_EQ(recorder_->activeElapsed(), 2.0);
  recorder_->pauseRecording();
  recorder_->pauseRecording();  // nothing more
  const size_t captures = frames_->captureCount();
  tickWith(frame(Qt::black), 5000);
  tickWith(frame(Qt::black), 5000);
  EXPECT_EQ(frames_->captureCount(), captures);
  EXPECT_EQ(recorder_->frameIndex(), 1);
  EXPECT_DOUBLE_EQ(recorder_->activeElapsed(), 2.0);
  EXPECT_TRUE(recorder_->recordingIsPaused());
  recorder_->resumeRecording();
  recorder_->resumeRecording();  // nothing more
  clock_->advanceMs(500);
  EXPECT_DOUBLE_EQ(recorder_->activeElapsed(), 2.5);
  tickWith(frame(Qt::black));
  EXPECT_EQ(recorder_->frameIndex(), 2);

  // A paused recording stops; its duration includes the pause; the flag stays until next start.
  recorder_->pauseRecording();
  clock_->advanceMs(1000);
  recorder_->stopRecording();
  EXPECT_TRUE(recorder_->recordingIsPaused());
  EXPECT_EQ(recorder_->activeElapsed(), 0);
  EXPECT_EQ(recorder_->timeline().back().details, "Recording stopped. Duration: 14.5s, 2 frames analyzed.");
  EXPECT_EQ(recorder_->timeline().front().details, "Started monitoring Region (300x200)");
  EXPECT_EQ(log.lines().filter("recording paused").size(), 2);
  EXPECT_EQ(log.lines().filter("recording resumed").size(), 1);
  recorder_->startRecording("firefox", 1000, "human");
  EXPECT_FALSE(recorder_->recordingIsPaused());
  recorder_->stopRecording();
}

// A session id keeps the person's controls to their own recording: once it was stopped and
// another started, pausing, resuming or stopping it leaves the new one alone.
TEST_F(RecorderTest, SessionScopedControlsLeaveALaterRecordingAlone) {
  const QString first = recorder_->startRecording(vm::RecordingTarget::region(QRectF(0, 0, 300, 200), 1), 1000, "human");
  recorder_->stopRecording();
  const QString second = recorder_->startRecording("firefox", 1000, "mcp");
  recorder_->pauseRecording(first);
  EXPECT_FALSE(recorder_->recordingIsPaused());
  recorder_->pauseRecording(second);
  EXPECT_TRUE(recorder_->recordingIsPaused());
  recorder_->resumeRecording(first);
  EXPECT_TRUE(recorder_->recordingIsPaused());
  recorder_->resumeRecording(second);
  EXPECT_FALSE(recorder_->recordingIsPaused());
  EXPECT_THROW(recorder_->stopRecordingSession(first), vm::VistamarkError);
  EXPECT_TRUE(recorder_->isRecording());
  EXPECT_EQ(recorder_->stopRecordingSession(second), second);
  EXPECT_FALSE(recorder_->isRecording());
}

TEST_F(RecorderTest, StartAndStopErrors) {
  struct Case {
    const char* name;
    std::function<void()> operation;
    QString error;
  };
  const Case idle[] = {
      {"stop while idle", [&] { recorder_->stopRecording(); }, "Invalid arguments: Not recording."},
      {"no window", [&] { recorder_->startRecording("Safari", 1000, "mcp"); },
       "Invalid arguments: No window found for 'Safari'"},
      {"empty name matches nothing", [&] { recorder_->startRecording("", 1000, "mcp"); },
       "Invalid arguments: No window found for ''"},
      {"interval below range", [&] { recorder_->startRecording("fire", 0, "mcp"); },
       "Invalid arguments: interval must be between 1 and 86400000 milliseconds (got 0)"},
  };
  for (const Case& c : idle) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorText(c.operation), c.error);
    EXPECT_FALSE(recorder_->isRecording());
  }
  EXPECT_TRUE(files(sessionsDir()).isEmpty());
  EXPECT_TRUE(QDir(sessionsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

  // A failed first capture: idle again, the error unchanged, no folder left behind.
  frames_->fail(QString("BadMatch (request 73)"));
  EXPECT_EQ(errorText([&] { recorder_->startRecording("fire", 1000, "mcp"); }), "BadMatch (request 73)");
  EXPECT_FALSE(recorder_->isRecording());
  EXPECT_FALSE(recorder_->currentSessionDir());
  EXPECT_TRUE(QDir(sessionsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  frames_->fail(std::nullopt);

  // A second start leaves the running recording alone.
  const QString id = recorder_->startRecording("fire", 1000, "mcp");
  EXPECT_EQ(errorText([&] { recorder_->startRecording(vm::RecordingTarget::fullScreen(1), 1000, "human"); }),
            "Invalid arguments: Already recording. Call stop_recording first.");
  EXPECT_EQ(recorder_->recordingSessionId(), id);
  EXPECT_EQ(recorder_->currentAppName(), "Firefox");

  // Capture errors in the loop are logged and skipped; a failed end frame is recorded, not thrown.
  vm::LogCapture log;
  frames_->fail(QString("window gone"));
  tickWith(frame(Qt::black));
  frames_->fail(QString("window\ngone"));  // one line in the timeline and the table
  EXPECT_TRUE(log.contains("glimmerpad: capture error in loop: window gone"));
  EXPECT_EQ(recorder_->frameIndex(), 0);
  EXPECT_EQ(recorder_->stopRecording(), id);
  EXPECT_EQ(recorder_->timeline().back().details, "Recording stopped (end frame capture failed: window gone)");
  const QString manifest = read(sessionsDir() + "/" + id + "/SESSION.md");
  EXPECT_FALSE(manifest.contains("End frame"));
  EXPECT_TRUE(manifest.contains("| recording_end | Recording stopped (end frame capture failed: window gone) | — |"));
}

TEST_F(RecorderTest, StoppedBeforeTheFirstAnalysis) {
  const QString id = recorder_->startRecording(vm::RecordingTarget::window("Firefox", 999), 1000, "human");
  EXPECT_EQ(recorder_->timeline().front().details, "Started monitoring Firefox — Unknown (0x0)");
  recorder_->stopRecording();
  const QString manifest = read(sessionsDir() + "/" + id + "/SESSION.md");
  EXPECT_TRUE(manifest.contains("- **Source:** human\n"));
  EXPECT_TRUE(manifest.contains("- **Frames captured:** 0\n"));
  EXPECT_TRUE(manifest.contains("- **End frame:** frame-001-end.png\n"));
  EXPECT_TRUE(manifest.contains("- **Major changes:** 0 (saved as diff summary frames)\n"
                                "- **Minor changes:** 0 visual + 0 coalesced minor updates\n"));
  EXPECT_EQ(manifest.count("| T+"), 2);
}

TEST_F(RecorderTest, ANewRecordingStartsWithAClearChangeHistory) {
  recorder_->startRecording("fire", 1000, "mcp");
  tickWith(frame(kGray, {{5, 1}}));
  tickWith(frame(kGray, {{5, 1}}, Qt::red));
  recorder_->stopRecording();
  // The same cell changes first thing in the next recording: that is news, not a streak.
  frames_->push(frame(kGray));
  recorder_->startRecording("fire", 1000, "mcp");
  tickWith(frame(kGray, {{5, 1}}));
  ASSERT_EQ(recorder_->timeline().size(), 2u);
  EXPECT_EQ(recorder_->timeline().back().event, "visual_change");
  recorder_->stopRecording();
}

TEST_F(RecorderTest, PointerAndMicrophoneStayOffForAgents) {
  vm::StorageManager::shared().setShowCursorInRecording(true);
  vm::StorageManager::shared().setSaveRawVideo(true);
  vm::StorageManager::shared().setEnableMic(true);
  vm::StorageManager::shared().setVideoFps(10);
  vm::Preferences::shared().setString("CameraBorderColor", "blue");
  writer_->writes = true;

  struct Case {
    const char* source;
    bool pointer;
    bool microphone;
  };
  for (const Case& c : {Case{"mcp", false, false}, Case{"human", true, true}}) {
    SCOPED_TRACE(c.source);
    recorder_->startRecording("fire", 1000, c.source);
    tickWith(frame(kGray));
    EXPECT_EQ(frames_->calls().back().second, c.pointer);
    EXPECT_EQ(writer_->starts.back().microphone, c.microphone);
    EXPECT_EQ(writer_->starts.back().fps, 10);
    EXPECT_EQ(writer_->starts.back().width, kFrameWidth);
    EXPECT_EQ(writer_->starts.back().cameraBorder->rgb(), QColor(0, 122, 255).rgb());
    recorder_->stopRecording();
    EXPECT_FALSE(writer_->running);
  }
}

TEST_F(RecorderTest, WithVideoEveryTickFeedsTheVideoAndEveryFpsthTickIsAnalysed) {
  vm::StorageManager::shared().setSaveRawVideo(true);
  vm::StorageManager::shared().setVideoFps(3);
  writer_->writes = true;
  recorder_->startRecording("fire", 1000, "human");
  EXPECT_EQ(writer_->frames.size(), 1u);  // the start frame
  const size_t capturesAtStart = frames_->captureCount();
  for (int i = 0; i < 7; ++i) tickWith(frame(kGray), 333);
  EXPECT_EQ(writer_->frames.size(), 8u);
  EXPECT_EQ(recorder_->frameIndex(), 2);
  // Frames the analysis looks at are pictures; the others are for the encoder alone, which may
  // take the screen's own buffer.
  const std::vector<bool> forVideo = frames_->forVideo();
  EXPECT_FALSE(forVideo.front()) << "the start frame is a picture";
  EXPECT_EQ(std::vector<bool>(forVideo.begin() + long(capturesAtStart), forVideo.end()),
            std::vector<bool>({true, true, false, true, true, false, true}));
  recorder_->pauseRecording();
  tickWith(frame(kGray), 333);
  recorder_->resumeRecording();
  // The paused tick does not count: the next analysis is still two ticks away.
  tickWith(frame(kGray), 333);
  EXPECT_EQ(recorder_->frameIndex(), 2);
  tickWith(frame(kGray), 333);
  EXPECT_EQ(recorder_->frameIndex(), 3);
  EXPECT_EQ(writer_->audioPaused, std::vector<bool>({true, false}));
  recorder_->stopRecording();
  EXPECT_EQ(writer_->stops, 1);

  // Without the preference there is no writer at all.
  vm::StorageManager::shared().setSaveRawVideo(false);
  recorder_->startRecording("fire", 1000, "human");
  recorder_->stopRecording();
  EXPECT_EQ(writer_->starts.size(), 1u);
}

// The capture loop never waits for a video encoder that is behind: the frame is dropped (not
// even captured, unless the change analysis wants it) and counted in the stop's report.
TEST_F(RecorderTest, AFrameTheVideoCannotTakeIsDroppedNotWaitedFor) {
  vm::LogCapture log;
  vm::StorageManager::shared().setSaveRawVideo(true);
  vm::StorageManager::shared().setVideoFps(3);
  writer_->writes = true;
  recorder_->startRecording("fire", 1000, "human");
  const size_t capturesAtStart = frames_->captureCount();
  ASSERT_EQ(writer_->frames.size(), 1u);  // the start frame
  writer_->ready = false;
  for (int i = 0; i < 3; ++i) tickWith(frame(kGray, {{i, 0}}), 333);
  // Only the third tick captured: its frame was due for the change analysis.
  EXPECT_EQ(frames_->captureCount(), capturesAtStart + 1);
  EXPECT_EQ(recorder_->frameIndex(), 1);
  EXPECT_EQ(writer_->frames.size(), 1u);
  writer_->ready = true;
  tickWith(frame(kGray), 333);
  EXPECT_EQ(writer_->frames.size(), 2u);
  recorder_->stopRecording();
  EXPECT_EQ(log.lines().filter("; 3 frame(s) not given to the video, its encoder a second behind").size(), 1)
      << log.lines().join('\n').toStdString();
}

TEST_F(RecorderTest, AutomaticTicksFollowTheInterval) {
  vm::ScreenRecorder automatic(vm::StorageManager::shared(), frames_, writer_, vm::ScreenRecorder::Ticks::automatic);
  automatic.startRecording("fire", 5, "mcp");
  EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return automatic.frameIndex() >= 3; }));
  automatic.stopRecording();
  const int64_t frames = automatic.frameIndex();
  const size_t captures = frames_->captureCount();
  // Stopped means stopped: no tick runs afterwards.
  QThread::msleep(30);
  EXPECT_EQ(automatic.frameIndex(), frames);
  EXPECT_EQ(frames_->captureCount(), captures);
}

TEST_F(RecorderTest, CameraCompositingIsSwitchedOffByStop) {
  recorder_->setCameraCompositing(true, 0.5, 0.25, 0.2);
  recorder_->startRecording("fire", 1000, "human");
  EXPECT_TRUE(recorder_->cameraCompositing().enabled);
  recorder_->stopRecording();
  vm::CameraCompositing after = recorder_->cameraCompositing();
  EXPECT_FALSE(after.enabled);
  EXPECT_DOUBLE_EQ(after.relCenterY, 0.25);
  EXPECT_DOUBLE_EQ(after.diameterFraction, 0.2);
}

TEST_F(RecorderTest, ARecorderThatGoesAwayFinishesItsRecording) {
  auto owned = std::make_unique<vm::ScreenRecorder>(vm::StorageManager::shared(), frames_, writer_,
                                                    vm::ScreenRecorder::Ticks::manual);
  const QString id = owned->startRecording("fire", 1000, "mcp");
  owned.reset();
  const QString manifest = read(sessionsDir() + "/" + id + "/SESSION.md");
  EXPECT_TRUE(manifest.contains("- **End frame:** frame-001-end.png\n"));
}

// A data folder that cannot be written (a file stands where a folder is expected): the start is
// refused with the reason, later failures are reported by the stop, and `latest` keeps naming
// the last complete session.
TEST_F(RecorderTest, WritesThatFailAreReportedNotCelebrated) {
  // An earlier, complete session that must stay untouched.
  const QString earlier = recorder_->startRecording("fire", 1000, "mcp");
  recorder_->stopRecording();
  const QString earlierDir = sessionsDir() + "/" + earlier;
  const QStringList earlierFiles = files(earlierDir);
  EXPECT_FALSE(earlierFiles.contains(vm::ScreenRecorder::kInProgressFileName));
  ASSERT_EQ(vm::StorageManager::shared().latestSessionDir(), earlierDir);

  // No folder can be made: the start fails naming why, and nothing keeps running.
  const QString sessions = sessionsDir();
  ASSERT_TRUE(QDir().rename(sessions, sessions + ".moved"));
  glimmerpad_test::writeFile(sessions, "not a folder");
  const QString refused = errorText([&] { recorder_->startRecording("fire", 1000, "mcp"); });
  EXPECT_TRUE(refused.startsWith("Recording not started: cannot write into ")) << refused.toStdString();
  EXPECT_TRUE(refused.endsWith("(Not a directory)")) << refused.toStdString();
  EXPECT_FALSE(recorder_->isRecording());
  EXPECT_FALSE(recorder_->currentSessionDir());
  EXPECT_EQ(frames_->captureCount(), 3u);  // start and end of the earlier one, this start: no loop
  QFile::remove(sessions);
  ASSERT_TRUE(QDir().rename(sessions + ".moved", sessions));

  // The folder goes away under a running recording: every later write fails.
  const QString id = recorder_->startRecording("fire", 1000, "mcp");
  const QString dir = sessions + "/" + id;
  EXPECT_TRUE(QFileInfo::exists(dir + "/" + vm::ScreenRecorder::kInProgressFileName));
  ASSERT_TRUE(QDir(dir).removeRecursively());
  glimmerpad_test::writeFile(dir, "not a folder");
  tickWith(frame(kGray));
  tickWith(frame(Qt::black));  // a major change whose keyframe cannot be written
  const vm::ScreenRecorder::Poll poll = recorder_->pollTimeline();
  ASSERT_EQ(poll.events.size(), 2);
  EXPECT_FALSE(poll.events[1].contains("change-002.png")) << poll.events[1].toStdString();

  const vm::ScreenRecorder::Stopped stopped = recorder_->stopRecordingReport();
  EXPECT_EQ(stopped.sessionId, id);
  EXPECT_FALSE(stopped.manifestSaved);
  EXPECT_EQ(stopped.notSaved, QStringList({"change-002.png", "frame-003-end.png", "SESSION.md"}));
  EXPECT_EQ(stopped.reason, "Not a directory");
  EXPECT_FALSE(recorder_->isRecording());
  // `latest` still names the complete session, which is as it was.
  EXPECT_EQ(vm::StorageManager::shared().latestSessionDir(), earlierDir);
  EXPECT_EQ(files(earlierDir), earlierFiles);
}

TEST_F(RecorderTest, AVideoThatCouldNotBeFinishedIsNamedByTheStop) {
  vm::StorageManager::shared().setSaveRawVideo(true);
  writer_->writes = true;
  writer_->finishes = false;
  const QString id = recorder_->startRecording("fire", 1000, "human");
  const vm::ScreenRecorder::Stopped stopped = recorder_->stopRecordingReport();
  EXPECT_TRUE(stopped.manifestSaved);
  EXPECT_EQ(stopped.notSaved, QStringList({"recording.mp4"}));
  EXPECT_EQ(vm::StorageManager::shared().latestSessionDir(), sessionsDir() + "/" + id);
  EXPECT_FALSE(QFileInfo::exists(sessionsDir() + "/" + id + "/" + vm::ScreenRecorder::kInProgressFileName));
}

// A file that cannot be written while the recording runs (a full disk) is told by the next poll,
// not only by the stop.
TEST_F(RecorderTest, APollTellsOfAFileThatCouldNotBeWritten) {
  const QString id = recorder_->startRecording("fire", 1000, "mcp");
  const QString dir = sessionsDir() + "/" + id;
  tickWith(frame(kGray));
  EXPECT_TRUE(recorder_->pollTimeline().notSaved.isEmpty());
  ASSERT_TRUE(QDir().mkpath(dir + "/change-002.png"));  // in the way of the next keyframe
  tickWith(frame(Qt::black));
  const vm::ScreenRecorder::Poll poll = recorder_->pollTimeline();
  EXPECT_EQ(poll.notSaved, QStringList{"change-002.png"});
  EXPECT_FALSE(poll.notSavedReason.isEmpty());
  recorder_->stopRecording();
}

TEST_F(RecorderTest, TicksGivenUpAreCountedAndTheStopSaysWhereTheLoopsTimeWent) {
  vm::LogCapture log;
  vm::ScreenRecorder recorder(vm::StorageManager::shared(), frames_, writer_, vm::ScreenRecorder::Ticks::automatic);
  recorder.startRecording("fire", 20, "mcp");
  ASSERT_TRUE(frames_->waitForCaptures(3));
  // One capture takes 1.2 s: the deadlines more than a second behind are given up, not caught
  // up on.
  frames_->hold();
  const size_t slow = frames_->captureCount() + 1;
  ASSERT_TRUE(frames_->waitForCaptures(slow));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  frames_->release();
  ASSERT_TRUE(frames_->waitForCaptures(slow + 2));
  recorder.stopRecording();

  EXPECT_GE(recorder.skippedTicks(), 3);
  QString report;
  for (const QString& line : log.lines())
    if (line.contains("capture tick(s)")) report = line;
  ASSERT_FALSE(report.isEmpty());
  EXPECT_TRUE(report.contains(QString("%1 skipped at T+").arg(recorder.skippedTicks()))) << report.toStdString();
  const QRegularExpression capture("; capture median \\d+ ms, 95th \\d+ ms, max (\\d+)\\.\\d ms");
  const QRegularExpressionMatch match = capture.match(report);
  ASSERT_TRUE(match.hasMatch()) << report.toStdString();
  EXPECT_GE(match.captured(1).toInt(), 100) << report.toStdString();
  EXPECT_TRUE(report.contains("; began late by median ")) << report.toStdString();
}
