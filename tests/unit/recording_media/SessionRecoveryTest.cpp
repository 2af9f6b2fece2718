// Start-up recovery of sessions a killed process left without their SESSION.md: an interrupted
// recording (with its fragmented video) and an agent drawing are completed from what the disk
// holds, empty folders go, a recording still running is left alone, and `latest` moves only to
// a completed session newer than the one it names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "../recording/RecordingFixture.h"
#include "Mp4Probe.h"
#include "agent/SessionRecovery.h"
#include "core/Log.h"
#include "present/PresentSessionBundle.h"
#include "recording/media/Mp4VideoOutput.h"
#include "recording/media/VideoLength.h"

using namespace recording_test;

namespace {

void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
    ASSERT_TRUE(QFile::copy(from + "/" + name, to + "/" + name)) << name.toStdString();
}

QByteArray agentDrawing(const QString& id) {
  vm::PresentSessionBundle bundle;
  bundle.meta.id = id;
  bundle.meta.createdAtMs = 946684800000;
  bundle.meta.title = QString("Login flow");
  bundle.meta.provenance = vm::SessionMeta::provenanceSentence();
  for (int i = 0; i < 2; ++i) {
    vm::StrokeRecord stroke;
    stroke.id = QString("00000000-0000-0000-0000-00000000000%1").arg(i);
    stroke.kind = "box";
    stroke.colorHex = "#EF4444";
    stroke.strokeWidth = 6;
    stroke.role = "agent";
    stroke.endAbs = QPointF(100, 100);
    stroke.zOrder = i;
    bundle.strokes.push_back(stroke);
  }
  return bundle.encode();
}

class SessionRecoveryTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    output_ = std::make_shared<vm::Mp4VideoOutput>(nullptr, nullptr);
    recorder_ = std::make_unique<vm::ScreenRecorder>(frames_, output_, vm::ScreenRecorder::Ticks::manual);
  }
  // Past the quiet minute of every folder written by the test.
  static QDateTime later() { return QDateTime::currentDateTimeUtc().addSecs(3600); }
  static QString latest() { return QFileInfo(*vm::StorageManager::shared().latestSessionDir()).fileName(); }
  std::shared_ptr<vm::Mp4VideoOutput> output_;
};

TEST_F(SessionRecoveryTest, InterruptedSessionsAreCompletedFromWhatTheDiskHolds) {
  const QString sessions = sessionsDir();
  const QString complete = recorder_->startRecording("fire", 1000, "mcp");
  recorder_->stopRecording();

  // A recording with video runs on while its folder is copied: the copy is what a kill -9 leaves.
  vm::StorageManager::shared().setSaveRawVideo(true);
  vm::StorageManager::shared().setVideoFps(10);
  const QString running = recorder_->startRecording(vm::RecordingTarget::window("Firefox", kWindowId), 1000, "human");
  for (int i = 0; i < 45; ++i) tickWith(frame(i < 12 ? kGray : Qt::black), 100);
  const QString interrupted = "29991231-235959.999";  // newer than every other session
  copyFolder(sessions + "/" + running, sessions + "/" + interrupted);
  ASSERT_TRUE(QFileInfo::exists(sessions + "/" + interrupted + "/change-002.png"));

  // An agent drawing cut off after its record, an empty folder, an older interrupted recording
  // and a folder of something else.
  const QString drawing = "20000101-000000.000";
  ASSERT_TRUE(glimmerpad_test::writeFile(sessions + "/" + drawing + "/session.json", agentDrawing(drawing)));
  ASSERT_TRUE(QDir().mkpath(sessions + "/20000101-000000.001"));
  const QString older = "20000102-000000.000";
  copyFolder(sessions + "/" + interrupted, sessions + "/" + older);
  ASSERT_TRUE(glimmerpad_test::writeFile(sessions + "/20000103-000000.000/notes.txt", "mine"));

  vm::LogCapture log;
  const vm::SessionRecovery::Outcome outcome = vm::SessionRecovery::run(vm::StorageManager::shared(), later());
  EXPECT_EQ(outcome.completed, QStringList({drawing, older, interrupted}));
  EXPECT_EQ(outcome.removedEmpty, 1);
  EXPECT_EQ(log.lines().filter("interrupted session").size(), 1);
  EXPECT_FALSE(QFileInfo::exists(sessions + "/20000101-000000.001"));
  EXPECT_FALSE(QFileInfo::exists(sessions + "/20000103-000000.000/SESSION.md"));

  // The running recording is untouched: still locked, still without its manifest.
  EXPECT_FALSE(QFileInfo::exists(sessions + "/" + running + "/SESSION.md"));
  EXPECT_TRUE(QFileInfo::exists(sessions + "/" + running + "/" + vm::ScreenRecorder::kInProgressFileName));

  const QString manifest = read(sessions + "/" + interrupted + "/SESSION.md");
  EXPECT_TRUE(manifest.contains("- **Type:** recording\n- **Source:** human\n- **App:** Firefox\n"));
  EXPECT_TRUE(manifest.contains("- **Interrupted:** the recording ended without being stopped")) << manifest.toStdString();
  EXPECT_TRUE(manifest.contains("| change-002.png |"));
  EXPECT_TRUE(manifest.contains("| recording_end | Recording interrupted."));
  EXPECT_FALSE(manifest.contains("End frame"));
  const std::optional<double> video = vm::VideoLength::seconds(sessions + "/" + interrupted + "/recording.mp4");
  ASSERT_TRUE(video);
  EXPECT_TRUE(manifest.contains(QString("video of %1s").arg(*video, 0, 'f', 1)));
  EXPECT_FALSE(QFileInfo::exists(sessions + "/" + interrupted + "/" + vm::ScreenRecorder::kInProgressFileName));

  const QString drawn = read(sessions + "/" + drawing + "/SESSION.md");
  EXPECT_TRUE(drawn.startsWith("# Glimmerpad Agent Annotation\n\n**Type:** present\n**Name:** Login flow\n"
                               "**App:** Agent\n**Strokes:** 2\n"))
      << drawn.toStdString();
  EXPECT_TRUE(drawn.contains("*Interrupted:"));

  // `latest` moved from the complete session to the newest completed one.
  EXPECT_LT(complete, interrupted);
  EXPECT_EQ(latest(), interrupted);

  // Once the recording stops it is the newest complete session by time of writing, but an older
  // interrupted one found later leaves `latest` alone.
  recorder_->stopRecording();
  EXPECT_EQ(latest(), running);
  // On a finished file the length is the player's.
  const QString finished = sessions + "/" + running + "/recording.mp4";
  ASSERT_TRUE(vm::VideoLength::seconds(finished));
  EXPECT_NEAR(*vm::VideoLength::seconds(finished), probeMp4(finished).video.durationSeconds, 0.01);
  const QString oldest = "19990101-000000.000";
  copyFolder(sessions + "/" + running, sessions + "/" + oldest);
  QFile::remove(sessions + "/" + oldest + "/SESSION.md");
  EXPECT_EQ(vm::SessionRecovery::run(vm::StorageManager::shared(), later()).completed, QStringList{oldest});
  EXPECT_EQ(latest(), running);
}

TEST_F(SessionRecoveryTest, AFolderChangedInTheLastMinuteIsLeftAlone) {
  // No in-progress lock to ask (an agent drawing being written by another process).
  const QString dir = sessionsDir() + "/20000101-000000.000";
  ASSERT_TRUE(QDir().mkpath(dir));
  EXPECT_EQ(vm::SessionRecovery::run(vm::StorageManager::shared(), QDateTime::currentDateTimeUtc()).removedEmpty, 0);
  EXPECT_TRUE(QFileInfo::exists(dir));
}

}  // namespace
