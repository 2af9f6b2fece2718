#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <csignal>
#include <thread>

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

#include "Mp4Probe.h"
#include "TestEnvironment.h"
#include "core/Log.h"
#include "platform/fake/FakeCaptureDevices.h"
#include "platform/fake/FakeMediaCapture.h"
#include "recording/media/MicManager.h"
#include "recording/media/RecordingVideoWriter.h"

using namespace vm;

namespace {

// Each column a colour of its own, so a crop shows where it started.
QImage columns(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) image.setPixel(x, y, qRgb(x % 256, x / 256, y % 256));
  return image;
}

bool near(QColor actual, QColor expected) {
  return std::abs(actual.red() - expected.red()) < 40 && std::abs(actual.green() - expected.green()) < 40 &&
         std::abs(actual.blue() - expected.blue()) < 40;
}

QImage solid(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

}  // namespace

TEST(RecordingVideoWriter, CenterCropToSquare) {
  struct Case {
    QSize size;
    QRect expected;  // in the source's pixels
  };
  const Case cases[] = {
      {{1280, 720}, {280, 0, 720, 720}},
      {{640, 640}, {0, 0, 640, 640}},
      {{301, 500}, {0, 99, 301, 301}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.width());
    const QImage source = columns(c.size.width(), c.size.height());
    const QImage square = RecordingVideoWriter::centerCropToSquare(source);
    EXPECT_EQ(square, source.copy(c.expected));
  }
}

// 1000 x 500 frame, centre (0.85, 0.85), diameter 0.1: a circle 100 px wide around (850, 425),
// its ring 2.5 px wide inside the circle; at diameter 0.05 the ring keeps its 2 px floor.
TEST(RecordingVideoWriter, CameraCircleSitsWhereTheBubbleWas) {
  struct Case {
    double diameterFraction;
    double ringWidth;
  };
  for (const Case c : {Case{0.1, 2.5}, Case{0.05, 2.0}}) {
    SCOPED_TRACE(c.diameterFraction);
    QImage frame = solid(1000, 500, Qt::white);
    RecordingVideoWriter::paintCameraCircle(frame, solid(1280, 720, Qt::black), 0.85, 0.85,
                                            c.diameterFraction, QColor(Qt::red));
    const double radius = c.diameterFraction * 1000 / 2;
    EXPECT_TRUE(near(frame.pixelColor(850, 425), Qt::black));
    EXPECT_TRUE(near(frame.pixelColor(850, int(425 + radius - 1)), Qt::red)) << "ring at the bottom";
    EXPECT_TRUE(near(frame.pixelColor(int(850 - radius), 425), Qt::red)) << "ring at the left";
    EXPECT_TRUE(near(frame.pixelColor(int(850 + radius - c.ringWidth - 1.5), 425), Qt::black)) << "inside the ring";
    EXPECT_TRUE(near(frame.pixelColor(int(850 + radius + 1), 425), Qt::white)) << "outside the circle";
    // The corners of the circle's square stay the screen's.
    EXPECT_TRUE(near(frame.pixelColor(int(850 + radius * 0.9), int(425 - radius * 0.9)), Qt::white));
  }
  QImage plain = solid(1000, 500, Qt::white);
  RecordingVideoWriter::paintCameraCircle(plain, solid(64, 64, Qt::black), 0.85, 0.85, 0.1, std::nullopt);
  EXPECT_TRUE(near(plain.pixelColor(850, 473), Qt::black)) << "no ring without a colour";
}

TEST(RecordingVideoWriter, FramesOfAnotherSizeAreScaledAndLateOnesDropped) {
  QTemporaryDir dir;
  LogCapture log;
  RecordingVideoWriter writer(nullptr, nullptr);
  writer.setVideoFps(0);  // below 1: 30
  EXPECT_EQ(writer.videoFps(), 30);
  ASSERT_TRUE(writer.startVideoWriter(321, 241, dir.path(), false));
  EXPECT_TRUE(log.contains("glimmerpad: video writer started (321x241 @ 30fps)"));
  const int64_t t0 = writer.writerStartHostTimeUs();
  writer.appendVideoFrame(solid(321, 241, Qt::red), t0 + 10000);
  writer.appendVideoFrame(solid(321, 241, Qt::red), t0 + 5000);  // earlier than the last: dropped
  writer.appendVideoFrame(solid(321, 241, Qt::red), t0 - 1000);  // before the start: dropped
  writer.appendVideoFrame(solid(1280, 720, Qt::blue), t0 + 50000);
  writer.appendVideoFrame(solid(100, 300, Qt::green), t0 + 90000);
  const RecordingVideoWriter::Result result = writer.stopVideoWriter();

  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.frameCount, 3);
  EXPECT_FALSE(result.audio);
  EXPECT_TRUE(log.contains("glimmerpad: video saved (3 frames, 0.1s)"));
  EXPECT_FALSE(writer.isWriting());
  const ProbedFile file = probeMp4(dir.filePath("recording.mp4"));
  ASSERT_EQ(file.video.frames.size(), 3u);
  EXPECT_EQ(file.video.width, 320);
  EXPECT_EQ(file.video.height, 240);
  const QColor expected[] = {Qt::red, Qt::blue, Qt::green};
  for (int i = 0; i < 3; ++i) {
    const QImage& picture = file.video.frames[i].second;
    EXPECT_EQ(picture.size(), QSize(320, 240));
    for (QPoint p : {QPoint(2, 2), QPoint(317, 237), QPoint(160, 120)}) {
      const QColor c = picture.pixelColor(p);
      EXPECT_NEAR(c.red(), expected[i].red(), 30) << i;
      EXPECT_NEAR(c.green(), expected[i].green(), 30) << i;
      EXPECT_NEAR(c.blue(), expected[i].blue(), 30) << i;
    }
  }
  // Each frame at its time since the writer started; the first is shown from the file's start.
  EXPECT_NEAR(file.video.frames[0].first, 0, 0.001);
  EXPECT_NEAR(file.video.frames[1].first, 0.05, 0.001);
  EXPECT_NEAR(file.video.frames[2].first, 0.09, 0.001);
}

namespace {

// A page of dark words on white, scrolled up `offset` rows: what a terminal following a build's
// output shows.
QImage scrolledPage(int width, int height, int offset) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = -(offset % 12); y < height; y += 12) {
    const uint32_t line = uint32_t((offset + y) / 12 + 1000);
    for (int x = 4, word = 0; x < width - 8; ++word) {
      const int length = 8 + int((line * 2654435761u + uint32_t(word) * 40503u) % 48);
      painter.fillRect(x, y + 2, std::min(length, width - 8 - x), 8, QColor(40, 40, 40));
      x += length + 6;
    }
  }
  return image;
}

// Mean bytes of the frames after the first key frame, of `seconds` of a scrolling page recorded
// at `framesPerSecond`.
double meanFrameBytes(int framesPerSecond, int seconds) {
  QTemporaryDir dir;
  RecordingVideoWriter writer(nullptr, nullptr);
  if (!writer.startVideoWriter(320, 240, dir.path(), false)) return -1;
  const int64_t t0 = writer.writerStartHostTimeUs();
  for (int i = 0; i < framesPerSecond * seconds; ++i) {
    const int64_t atUs = int64_t(i) * 1000000 / framesPerSecond;
    writer.appendVideoFrame(scrolledPage(320, 240, int(atUs * 120 / 1000000)), t0 + 1000 + atUs);
  }
  writer.stopVideoWriter();
  const ProbedFile file = probeMp4(dir.filePath("recording.mp4"));
  double bytes = 0;
  int frames = 0;
  for (size_t i = 1; i < file.video.packets.size(); ++i) {
    if (file.video.packets[i].key) continue;
    bytes += file.video.packets[i].bytes;
    ++frames;
  }
  return frames ? bytes / frames : -1;
}

}  // namespace

// On a busy machine the capture drops frames. The bit rate is spent per frame of the nominal
// rate: a kept frame gets about the bits it would have got among all thirty, not the bits of
// the six frames a second that were dropped (which made it dearer to encode, so that the
// encoder fell further behind). A frame of the sparse recording holds six times the scroll, so
// it costs somewhat more all the same (2.5 times here; 6.5 times when spent by the second).
TEST(RecordingVideoWriter, FewerFramesASecondGetNoMoreBitsEach) {
  const double atThirty = meanFrameBytes(30, 4);
  const double atFive = meanFrameBytes(5, 4);
  ASSERT_GT(atThirty, 0);
  ASSERT_GT(atFive, 0);
  EXPECT_LT(atFive, atThirty * 4) << "bytes a frame at 5 fps " << atFive << ", at 30 fps " << atThirty;
}

TEST(RecordingVideoWriter, WhatIsNotWrittenIsNotReportedAsSaved) {
  QTemporaryDir dir;
  LogCapture log;
  RecordingVideoWriter writer(nullptr, nullptr);

  const RecordingVideoWriter::Result never = writer.stopVideoWriter();
  EXPECT_FALSE(never.complete);
  EXPECT_EQ(never.frameCount, 0);
  EXPECT_TRUE(log.lines().isEmpty());

  // A file where the session folder should be.
  glimmerpad_test::writeFile(dir.filePath("session"), "x");
  EXPECT_FALSE(writer.startVideoWriter(320, 240, dir.filePath("session"), false));
  EXPECT_FALSE(writer.isWriting());
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith("glimmerpad: failed to start video writer: "));
  writer.appendVideoFrame(solid(320, 240, Qt::red));  // nothing to write into: ignored

  ASSERT_TRUE(writer.startVideoWriter(320, 240, dir.path(), false));
  const RecordingVideoWriter::Result empty = writer.stopVideoWriter();
  EXPECT_FALSE(empty.complete);
  EXPECT_TRUE(log.contains("glimmerpad: video not saved: no frames were written"));
  EXPECT_FALSE(log.lines().join('\n').contains("video saved"));
}

TEST(RecordingVideoWriter, MicrophoneSamplesFromBeforeTheStartOrThePauseAreDropped) {
  QTemporaryDir dir;
  LogCapture log;
  auto devices = std::make_shared<FakeCaptureDevices>();
  devices->microphones = {{"Mic", "mic"}};
  auto capture = std::make_shared<FakeMediaCapture>();
  MicManager microphone(devices, capture, [] { return std::nullopt; });
  RecordingVideoWriter writer(nullptr, &microphone);
  ASSERT_TRUE(writer.startVideoWriter(64, 64, dir.path(), true));
  microphone.waitUntilIdle();
  ASSERT_TRUE(microphone.isRunning());
  const int64_t t0 = writer.writerStartHostTimeUs();
  auto tone = [](int64_t at) {
    AudioSamples samples{std::vector<float>(4800), 48000, 2, at};
    for (size_t i = 0; i < samples.interleaved.size(); ++i) samples.interleaved[i] = (i / 2) % 48 < 24 ? 0.5f : -0.5f;
    return samples;
  };
  capture->pushSamples(tone(t0 - 200000));  // before the start
  // The pause is judged by when samples were captured, not by when they arrive.
  writer.setPaused(true, t0 + 250000);
  writer.setPaused(false, t0 + 1250000);
  // Sound goes on for a moment after the last frame (it arrives later than the picture).
  for (int i = 0; i < 36; ++i) capture->pushSamples(tone(t0 + i * 50000));
  writer.appendVideoFrame(solid(64, 64, Qt::red), t0 + 1000);
  writer.appendVideoFrame(solid(64, 64, Qt::red), t0 + 1500000);
  const RecordingVideoWriter::Result result = writer.stopVideoWriter();
  microphone.waitUntilIdle();

  EXPECT_TRUE(result.complete);
  EXPECT_EQ(log.lines().filter("glimmerpad: audio finished (16 buffers;").size(), 1);
  EXPECT_FALSE(microphone.isRunning());
  const ProbedFile file = probeMp4(dir.filePath("recording.mp4"));
  ASSERT_TRUE(file.hasAudio);
  EXPECT_EQ(file.audio.channels, 1);
  EXPECT_GT(file.audio.rms(0.02, 0.23), 0.3);
  EXPECT_LT(file.audio.rms(0.3, 1.2), 0.01);  // the pause is silent, not skipped
  EXPECT_GT(file.audio.rms(1.28, 1.48), 0.3);
  // The sound ends with the picture (the encoder's last frame may pad it by up to 1024 samples).
  const double audioEnd = file.audio.startSeconds + double(file.audio.samples.size()) / 44100;
  EXPECT_NEAR(audioEnd, file.video.durationSeconds, 0.03);
}

// A process killed mid-recording (a crash, SIGKILL after an ignored SIGTERM) still leaves a file
// that plays up to its last finished fragment.
TEST(RecordingVideoWriterDeathTest, AKilledRecordingLeavesAPlayableFile) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's folder
  QTemporaryDir dir;
  EXPECT_EXIT(
      {
        RecordingVideoWriter writer(nullptr, nullptr);
        writer.setVideoFps(10);
        if (!writer.startVideoWriter(160, 120, dir.path(), false)) std::exit(1);
        for (int i = 0; i < 100; ++i)
          writer.appendVideoFrame(solid(160, 120, i < 30 ? Qt::red : Qt::blue),
                                  writer.writerStartHostTimeUs() + i * 100000);
        raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  const ProbedFile file = probeMp4(dir.filePath("recording.mp4"));
  ASSERT_TRUE(file.opened);
  EXPECT_GE(file.video.frames.size(), 30u);  // at least the first fragment; the encoder holds the last few
  ASSERT_FALSE(file.video.frames.empty());
  EXPECT_TRUE(near(file.video.frames.front().second.pixelColor(80, 60), Qt::red));
}

namespace {

// A recording of `killedAt` seconds at `fps` whose microphone hands over `soundSeconds` of sound
// from the start and then nothing: the process kills itself once the encoder has taken every
// frame (what it holds inside is the most a crash may lose besides the last fragment).
[[noreturn]] void recordThenDie(const QString& dir, double soundSeconds, double killedAt, int fps) {
  auto devices = std::make_shared<FakeCaptureDevices>();
  devices->microphones = {{"Mic", "mic"}};
  auto capture = std::make_shared<FakeMediaCapture>();
  MicManager microphone(devices, capture, [] { return std::nullopt; });
  RecordingVideoWriter writer(nullptr, &microphone);
  writer.setVideoFps(fps);
  if (!writer.startVideoWriter(160, 120, dir, true)) std::exit(1);
  microphone.waitUntilIdle();
  const int64_t t0 = writer.writerStartHostTimeUs();
  for (int64_t at = 0; at < int64_t(soundSeconds * 1e6); at += 100000) {
    AudioSamples samples;
    samples.interleaved.assign(4410, 0.25f);
    samples.sampleRate = 44100;
    samples.channels = 1;
    samples.hostTimeUs = t0 + at;
    capture->pushSamples(samples);
  }
  const int frames = int(killedAt * fps);
  for (int i = 0; i < frames; ++i)
    writer.appendVideoFrame(solid(160, 120, i % fps < fps / 2 ? Qt::red : Qt::blue), t0 + int64_t(i) * 1000000 / fps);
  while (writer.videoFrameCount() < frames) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  raise(SIGKILL);
  std::abort();
}

}  // namespace

// The microphone is on and present but hands over no sound, or stops doing so (a stalled or
// muted device): the picture goes into the file all the same. A process killed at any moment
// leaves a file that plays to within two seconds of the last frame the encoder had taken.
TEST(RecordingVideoWriterDeathTest, ASilentMicrophoneHoldsNoPictureBack) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's folder
  struct Case {
    const char* name;
    double soundSeconds;  // the microphone's sound, from the start
    double killedAt;      // seconds of picture handed over before the kill
  };
  const Case cases[] = {
      {"no sound at all, killed early", 0, 2.5},
      {"no sound at all, killed late", 0, 12.5},
      {"a second of sound, then none", 1.0, 6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    EXPECT_EXIT(recordThenDie(dir.path(), c.soundSeconds, c.killedAt, 30), ::testing::KilledBySignal(SIGKILL), "");
    const ProbedFile file = probeMp4(dir.filePath("recording.mp4"));
    ASSERT_TRUE(file.opened);
    ASSERT_FALSE(file.video.frames.empty());
    EXPECT_GE(file.video.frames.back().first, c.killedAt - 2.0);
  }
}

// The microphone is switched on but there is none: the file has no sound track at all, rather
// than one without a single packet.
TEST(RecordingVideoWriter, NoMicrophoneMeansNoSoundTrack) {
  QTemporaryDir dir;
  LogCapture log;
  auto devices = std::make_shared<FakeCaptureDevices>();
  MicManager microphone(devices, std::make_shared<FakeMediaCapture>(), [] { return std::nullopt; });
  RecordingVideoWriter writer(nullptr, &microphone);
  ASSERT_TRUE(writer.startVideoWriter(64, 64, dir.path(), true));
  writer.appendVideoFrame(solid(64, 64, Qt::red), writer.writerStartHostTimeUs() + 1000);
  writer.appendVideoFrame(solid(64, 64, Qt::red), writer.writerStartHostTimeUs() + 2400000);
  const RecordingVideoWriter::Result result = writer.stopVideoWriter();
  EXPECT_TRUE(result.complete);
  EXPECT_FALSE(result.audio);
  // The log states how long the picture really runs (2.4 s and the last frame's 1/30 s), not the
  // number of frames over the frame rate.
  EXPECT_TRUE(log.contains("glimmerpad: video saved (2 frames, 2.4s)"));
  EXPECT_TRUE(log.contains("glimmerpad: no mic device available, video without sound"));
  const ProbedFile file = probeMp4(dir.filePath("recording.mp4"));
  ASSERT_TRUE(file.opened);
  EXPECT_FALSE(file.hasAudio);
}

#ifdef __linux__
namespace {

// The nice value of each thread of this process named `name`.
std::vector<int> niceOfThreadsNamed(const QByteArray& name) {
  std::vector<int> nices;
  for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm("/proc/self/task/" + tid + "/comm"), stat("/proc/self/task/" + tid + "/stat");
    if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
    if (comm.readAll().trimmed() != name) continue;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 16) nices.push_back(fields[16].toInt());  // the 19th field of the line
  }
  return nices;
}

}  // namespace

// The recording is the person's own work: on a busy machine the encoder and x264's threads run
// at the app's priority, not below it (where they got a third of the processor time a peer
// got beside the same load, and the capture then had to drop most frames).
TEST(RecordingVideoWriter, TheEncoderAndItsThreadsRunAtTheAppsPriority) {
  QTemporaryDir dir;
  errno = 0;
  const int callerNice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
  ASSERT_EQ(errno, 0);
  RecordingVideoWriter writer(nullptr, nullptr);
  ASSERT_TRUE(writer.startVideoWriter(1280, 720, dir.path(), false));
  writer.appendVideoFrame(solid(1280, 720, Qt::red), writer.writerStartHostTimeUs() + 1000);
  // The queue's thread and the encoder's threads, all started from it, carry its name.
  const std::vector<int> nices = niceOfThreadsNamed("video-encoder");
  EXPECT_GE(nices.size(), 2u);
  for (int nice : nices) EXPECT_EQ(nice, callerNice);
  EXPECT_TRUE(writer.stopVideoWriter().complete);
}
#endif
