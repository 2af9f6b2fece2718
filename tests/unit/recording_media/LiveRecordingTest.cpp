// A recording from libavdevice's generated sources in place of a webcam and a microphone:
// a solid red camera and a 440 Hz sine at 48 kHz, through the same sessions the app uses.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <thread>

#include "Mp4Probe.h"
#include "RecordingWriterPace.h"
#include "TestEnvironment.h"
#include "core/Log.h"
#include "platform/fake/FakeCaptureDevices.h"
#include "platform/libav/LibavMediaCapture.h"
#include "recording/media/CameraManager.h"
#include "recording/media/MicManager.h"
#include "recording/media/RecordingVideoWriter.h"

using namespace vm;
using recording_media_test::recordFor;

namespace {

bool near(QColor actual, QColor expected, int tolerance = 40) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QImage screenFrame(int width, int height) {
  QImage frame(width, height, QImage::Format_RGB32);
  frame.fill(QColor(20, 40, 200));
  return frame;
}


}  // namespace

TEST(LiveRecording, CameraCircleAndMicrophoneWithAPause) {
  auto devices = std::make_shared<FakeCaptureDevices>();
  devices->cameras = {{"Test camera", "color=c=red:size=320x240:rate=30", CaptureDevice::Position::front}};
  devices->microphones = {{"Test microphone", "sine=frequency=440:sample_rate=48000"}};
  auto capture = std::make_shared<LibavMediaCapture>(LibavMediaCapture::InputFormats{"lavfi", "lavfi"});
  CameraManager camera(devices, capture, [] { return std::nullopt; });
  MicManager microphone(devices, capture, [] { return std::nullopt; });
  LogCapture log;

  camera.start();
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !camera.latestFrame().isNull(); }));

  QTemporaryDir dir;
  RecordingVideoWriter writer(&camera, &microphone);
  writer.setVideoFps(10);
  writer.setCameraCompositing(true, 0.75, 0.5, 0.4);
  writer.setCameraBorderColor(QColor(0, 255, 0));
  const QImage frame = screenFrame(641, 361);  // odd: the file is 640 x 360
  ASSERT_TRUE(writer.startVideoWriter(frame.width(), frame.height(), dir.path(), true));
  const int64_t start = writer.writerStartHostTimeUs();

  const int64_t lastBeforePause = recordFor(writer, frame, 10, 1.5).lastUs;
  writer.setPaused(true);
  const double pauseStart = (hostTimeMicros() - start) / 1e6;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double pauseEnd = (hostTimeMicros() - start) / 1e6;
  writer.setPaused(false);
  const int64_t firstAfterPause = recordFor(writer, frame, 10, 1.5).firstUs;
  const RecordingVideoWriter::Result result = writer.stopVideoWriter();
  camera.stop();
  microphone.waitUntilIdle();

  EXPECT_TRUE(result.complete) << result.error.toStdString();
  EXPECT_TRUE(result.audio);
  EXPECT_FALSE(microphone.isRunning());
  EXPECT_FALSE(microphone.hasAudioSampleHandler());
  EXPECT_TRUE(log.contains(QString("glimmerpad: video saved (%1 frames, %2s + audio)")
                               .arg(result.frameCount)
                               .arg(result.seconds, 0, 'f', 1)));

  const ProbedFile file = probeMp4(QDir(dir.path()).filePath("recording.mp4"));
  ASSERT_TRUE(file.opened);
  EXPECT_EQ(file.video.codec, "h264");
  EXPECT_EQ(file.video.width, 640);
  EXPECT_EQ(file.video.height, 360);

  // A key frame first and then at least every 2 x fps frames; times rise.
  ASSERT_GE(file.video.packets.size(), 25u);
  ASSERT_TRUE(file.video.packets.front().key);
  int sinceKey = 0, keys = 0;
  double longestGap = 0;
  for (size_t i = 0; i < file.video.packets.size(); ++i) {
    sinceKey = file.video.packets[i].key ? 0 : sinceKey + 1;
    keys += file.video.packets[i].key;
    EXPECT_LT(sinceKey, 20);
    if (i > 0) {
      const double gap = file.video.packets[i].seconds - file.video.packets[i - 1].seconds;
      EXPECT_GT(gap, 0);
      longestGap = std::max(longestGap, gap);
    }
  }
  EXPECT_GE(keys, 2);
  // The frame before the pause is held for the pause, up to the next frame and no longer (on a
  // loaded machine the frames around the pause come late: the bound is the times they were
  // handed over with); the last frame keeps its own duration.
  EXPECT_GE(longestGap, pauseEnd - pauseStart - 0.02);
  EXPECT_NEAR(longestGap, (firstAfterPause - lastBeforePause) / 1e6, 0.01);
  EXPECT_NEAR(file.video.durationSeconds, file.video.packets.back().seconds + 0.1, 0.01);

  // Sound: AAC, 44.1 kHz mono; the sine where the recording ran, silence in the pause.
  ASSERT_TRUE(file.hasAudio);
  EXPECT_EQ(file.audio.codec, "aac");
  EXPECT_EQ(file.audio.sampleRate, 44100);
  EXPECT_EQ(file.audio.channels, 1);
  EXPECT_GT(file.audio.rms(0.3, pauseStart - 0.2), 0.05);
  EXPECT_LT(file.audio.rms(pauseStart + 0.2, pauseEnd - 0.2), 0.005);
  EXPECT_GT(file.audio.rms(pauseEnd + 0.2, pauseEnd + 1.2), 0.05);

  // The camera circle: red at its centre, the green ring at its edge, the screen outside it.
  ASSERT_FALSE(file.video.frames.empty());
  const QImage& picture = file.video.frames[file.video.frames.size() / 2].second;
  const double d = 0.4 * 640, cx = 0.75 * 640, cy = 0.5 * 360;
  const double ring = std::max(d * 0.025, 2.0);  // 6.4 px, inside the circle's square
  EXPECT_TRUE(near(picture.pixelColor(int(cx), int(cy)), Qt::red)) << picture.pixelColor(int(cx), int(cy)).name().toStdString();
  EXPECT_TRUE(near(picture.pixelColor(int(cx), int(cy - d / 2 + ring / 2)), QColor(0, 255, 0), 70));
  EXPECT_TRUE(near(picture.pixelColor(int(cx), int(cy - d / 2 - 6)), QColor(20, 40, 200)));
  EXPECT_TRUE(near(picture.pixelColor(int(cx - d / 2 - 6), int(cy)), QColor(20, 40, 200)));
}

TEST(LibavMediaCapture, DevicesThatDoNotOpenGiveAnError) {
  struct Case {
    const char* name;
    LibavMediaCapture::InputFormats formats;
    QString device;
  };
  const Case cases[] = {
      {"no such input", {"no-such-input", "no-such-input"}, "x"},
      {"no such device", {"v4l2", "lavfi"}, "/nonexistent/video9"},
      {"a graph that does not parse", {"lavfi", "lavfi"}, "nosuchfilter=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibavMediaCapture capture(c.formats);
    QString error;
    EXPECT_EQ(capture.openCamera({"Camera", c.device}, [](const QImage&) {}, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
  }
}
