// Start and stop arriving from other threads while the other is still running: every session
// keeps its own files in its own folder, and no video writer is left running. These tests are
// also the ones to run under ThreadSanitizer (see scripts/run-tsan-tests).
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <future>
#include <random>
#include <thread>

#include "RecordingFixture.h"
#include "core/VistamarkError.h"

using namespace recording_test;

namespace {

// Every file a manifest names exists in its folder, and the manifest is that folder's.
void expectCompleteFolder(const QString& dir) {
  SCOPED_TRACE(dir.toStdString());
  const QString manifest = QString::fromUtf8(glimmerpad_test::readFile(dir + "/SESSION.md"));
  ASSERT_FALSE(manifest.isEmpty());
  EXPECT_TRUE(manifest.contains("- **Session ID:** " + QFileInfo(dir).fileName() + "\n"));
  static const QRegularExpression named(R"((frame-\d{3,}-(?:start|end)\.png|change-\d{3,}\.png))");
  QStringList names;
  for (auto match = named.globalMatch(manifest); match.hasNext();) names << match.next().captured(1);
  names.removeDuplicates();
  QStringList expectedFiles = names;
  expectedFiles << "SESSION.md" << "thumbnail.png";
  expectedFiles.sort();
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);
}

}  // namespace

class RecorderInterleavingTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    vm::StorageManager::shared().setSaveRawVideo(true);
    vm::StorageManager::shared().setEnableMic(true);
    writer_->writes = true;
  }
  void TearDown() override { frames_->release(); }
};

TEST_F(RecorderInterleavingTest, StopDuringTheFirstCaptureOfAStartWaitsForIt) {
  frames_->hold();
  auto started = std::async(std::launch::async, [&] { return recorder_->startRecording("fire", 1000, "human"); });
  ASSERT_TRUE(frames_->waitForCaptures(1));
  // The recording counts as running from the start's first step.
  EXPECT_TRUE(recorder_->isRecording());
  auto stopped = std::async(std::launch::async, [&] { return recorder_->stopRecording(); });
  frames_->release();

  const QString id = started.get();
  EXPECT_EQ(stopped.get(), id);
  EXPECT_FALSE(recorder_->isRecording());
  expectCompleteFolder(sessionsDir() + "/" + id);
  EXPECT_FALSE(writer_->running);
  EXPECT_EQ(writer_->starts.size(), 1u);
  EXPECT_EQ(writer_->stops, 1);
}

TEST_F(RecorderInterleavingTest, StartDuringAnUnfinishedStopGetsItsOwnFolder) {
  const QString first = recorder_->startRecording("fire", 1000, "mcp");
  tickWith(frame(kGray, {{2, 2}}));
  frames_->hold();
  auto stopped = std::async(std::launch::async, [&] { return recorder_->stopRecording(); });
  // The start frame, the video's opening frame and a tick: the end frame's capture has begun.
  ASSERT_TRUE(frames_->waitForCaptures(4));
  clock_->advanceMs(5);
  auto started = std::async(std::launch::async, [&] { return recorder_->startRecording("fire", 1000, "human"); });
  frames_->release();

  EXPECT_EQ(stopped.get(), first);
  const QString second = started.get();
  ASSERT_NE(second, first);
  expectCompleteFolder(sessionsDir() + "/" + first);
  // Still being written: the start frame and the in-progress mark.
  EXPECT_EQ(files(sessionsDir() + "/" + second), QStringList({".recording.json", "frame-000-start.png"}));
  EXPECT_TRUE(writer_->running);
  recorder_->stopRecording();
  expectCompleteFolder(sessionsDir() + "/" + second);
  EXPECT_FALSE(writer_->running);
  ASSERT_EQ(writer_->starts.size(), 2u);
  EXPECT_FALSE(writer_->starts[0].microphone);  // the agent's recording
  EXPECT_TRUE(writer_->starts[1].microphone);
  EXPECT_EQ(writer_->starts[0].outputDir, sessionsDir() + "/" + first);
  EXPECT_EQ(writer_->starts[1].outputDir, sessionsDir() + "/" + second);
}

TEST_F(RecorderInterleavingTest, ManyThreadsLeaveOnlyCompleteFolders) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(unsigned(t) * 7919u + 1u);
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 40; ++i) {
        try {
          switch (random() % 8) {
            case 0: recorder_->startRecording("fire", 1000, t % 2 ? "mcp" : "human"); break;
            case 1: recorder_->stopRecording(); break;
            case 2: recorder_->pauseRecording(); break;
            case 3: recorder_->resumeRecording(); break;
            case 4: recorder_->pollTimeline(); break;
            case 5: (void)recorder_->activeElapsed(); (void)recorder_->currentSessionDir(); break;
            case 6: recorder_->setCameraCompositing(true, 0.5, 0.5, 0.1); break;
            default:
              frames_->push(frame(kGray, {{int(random() % 8), int(random() % 6)}}));
              recorder_->tickNow();
          }
        } catch (const vm::VistamarkError&) {
          // "Already recording" and "Not recording." are expected in any order.
        }
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  if (recorder_->isRecording()) recorder_->stopRecording();

  const QStringList folders = QDir(sessionsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  ASSERT_FALSE(folders.isEmpty());
  for (const QString& folder : folders) expectCompleteFolder(sessionsDir() + "/" + folder);
  EXPECT_FALSE(writer_->running);
  EXPECT_EQ(int(writer_->starts.size()), writer_->stops);
}

namespace {

// Runs `step` on a thread of its own and waits for it at most a minute: a recorder that froze
// fails the test instead of hanging the program.
bool answers(std::function<void()> step) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([done, step = std::move(step)] {
    try {
      step();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  }).detach();
  if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return false;
  finished.get();
  return true;
}

}  // namespace

// The application stopped for a while during a pause (SIGSTOP, or a machine too busy to run
// it): once it runs again the capture schedule lies more than a second behind. The recorder
// must still answer, resume and stop.
TEST_F(RecorderInterleavingTest, AStallDuringAPauseLeavesResumeAndStopWorking) {
  enum class Stall { asThePauseBegins, asTheResumeBegins };
  struct Case {
    const char* name;
    Stall stall;
    bool resume;  // resumed before the stop, or stopped while paused
  };
  const Case cases[] = {
      {"stalled as the pause begins, then resumed and stopped", Stall::asThePauseBegins, true},
      {"stalled as the pause begins, then stopped while paused", Stall::asThePauseBegins, false},
      {"stalled as the resume begins, then stopped", Stall::asTheResumeBegins, true},
  };
  // Longer than the schedule ever catches up on, plus a few ticks.
  const auto stallFor = vm::TickSchedule::kCatchUpWithin + std::chrono::milliseconds(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writer_->onAudioPaused = [&](bool paused) {
      if (paused == (c.stall == Stall::asThePauseBegins)) std::this_thread::sleep_for(stallFor);
    };
    auto recorder = std::make_unique<vm::ScreenRecorder>(vm::StorageManager::shared(), frames_, writer_,
                                                         vm::ScreenRecorder::Ticks::automatic);
    const size_t stopsBefore = size_t(writer_->stops);
    QString id;
    vm::ScreenRecorder::Stopped stopped;
    const bool answered = answers([&] {
      id = recorder->startRecording("fire", 20, "human");
      ASSERT_TRUE(frames_->waitForCaptures(frames_->captureCount() + 3));
      recorder->pauseRecording();
      // The state is read while paused, as the pill does every second.
      (void)recorder->activeElapsed();
      EXPECT_TRUE(recorder->recordingIsPaused());
      if (c.resume) {
        recorder->resumeRecording();
        // Captures go on after the resume.
        ASSERT_TRUE(frames_->waitForCaptures(frames_->captureCount() + 3));
      }
      stopped = recorder->stopRecordingReport();
    });
    if (!answered) {
      // Its thread is stuck: the recorder cannot be destroyed.
      (void)recorder.release();
      FAIL() << "the recorder froze";
    }
    EXPECT_EQ(stopped.sessionId, id);
    EXPECT_TRUE(stopped.manifestSaved);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(size_t(writer_->stops), stopsBefore + 1);
    expectCompleteFolder(sessionsDir() + "/" + id);
    writer_->onAudioPaused = nullptr;
  }
}
