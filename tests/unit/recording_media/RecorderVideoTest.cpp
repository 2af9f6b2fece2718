// The recorder joined to the MP4 writer: a recording with raw video on leaves a recording.mp4 a
// player can decode, holding the captured frames in order.
#include <gtest/gtest.h>

#include <QDir>

#include "../recording/RecordingFixture.h"
#include "Mp4Probe.h"
#include "recording/media/Mp4VideoOutput.h"

using namespace recording_test;

namespace {

bool near(QColor actual, QColor expected) {
  return std::abs(actual.red() - expected.red()) < 40 && std::abs(actual.green() - expected.green()) < 40 &&
         std::abs(actual.blue() - expected.blue()) < 40;
}

class RecorderVideoTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    output_ = std::make_shared<vm::Mp4VideoOutput>(nullptr, nullptr);
    recorder_ = std::make_unique<vm::ScreenRecorder>(vm::StorageManager::shared(), frames_, output_,
                                                     vm::ScreenRecorder::Ticks::manual);
  }
  std::shared_ptr<vm::Mp4VideoOutput> output_;
};

TEST_F(RecorderVideoTest, RawVideoOnLeavesADecodableMp4OfTheCapturedFrames) {
  vm::StorageManager::shared().setSaveRawVideo(true);
  vm::StorageManager::shared().setVideoFps(10);
  frames_->push(frame(Qt::red));
  recorder_->startRecording(vm::RecordingTarget::window("Firefox", kWindowId), 1000, "human");
  const QString dir = *recorder_->currentSessionDir();
  // Half a second of red after the start frame, then half a second of blue. The recorder drops a
  // frame the encoder has no room for (a busy machine's encoder falls behind): each tick waits
  // for room, so that every frame is written.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return output_->readyForFrame(); }, std::chrono::seconds(60)));
    tickWith(frame(i < 5 ? Qt::red : Qt::blue), 100);
  }
  recorder_->stopRecording();

  const auto result = output_->lastResult();
  EXPECT_TRUE(result.complete) << result.error.toStdString();
  EXPECT_EQ(result.frameCount, 11);
  EXPECT_FALSE(result.audio);

  const ProbedFile file = probeMp4(QDir(dir).filePath("recording.mp4"));
  ASSERT_TRUE(file.opened);
  EXPECT_EQ(file.video.codec, "h264");
  EXPECT_EQ(file.video.width, kFrameWidth);
  EXPECT_EQ(file.video.height, kFrameHeight);
  ASSERT_GE(file.video.frames.size(), 2u);
  const QImage& first = file.video.frames.front().second;
  const QImage& last = file.video.frames.back().second;
  EXPECT_TRUE(near(first.pixelColor(first.width() / 2, first.height() / 2), Qt::red));
  EXPECT_TRUE(near(last.pixelColor(last.width() / 2, last.height() / 2), Qt::blue));
  EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath("SESSION.md")));
}

TEST_F(RecorderVideoTest, RawVideoOffWritesNoFile) {
  vm::StorageManager::shared().setSaveRawVideo(false);
  recorder_->startRecording(vm::RecordingTarget::window("Firefox", kWindowId), 1000, "human");
  const QString dir = *recorder_->currentSessionDir();
  tickWith(frame(Qt::blue));
  recorder_->stopRecording();
  EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath("recording.mp4")));
  EXPECT_EQ(output_->lastResult().frameCount, 0);
}

}  // namespace
