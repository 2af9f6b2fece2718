// The microphone through a private PulseAudio server whose source is a 440 Hz sine: with a pause
// in the middle, the sound falls silent when the picture freezes and comes back when it moves
// again, it starts with the recording and it ends with the picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <thread>

#include "Mp4Probe.h"
#include "RecordingWriterPace.h"
#include "TestEnvironment.h"
#include "platform/fake/FakeCaptureDevices.h"
#include "platform/libav/LibavMediaCapture.h"
#include "recording/media/MicManager.h"
#include "recording/media/RecordingVideoWriter.h"

using namespace vm;
using recording_media_test::recordFor;

namespace {

// A PulseAudio server of the test's own, on a socket in a temporary folder; gone with the object.
class PrivatePulseAudio {
 public:
  bool start() {
    const QString program = QStandardPaths::findExecutable("pulseaudio");
    if (program.isEmpty() || !folder_.isValid()) return false;
    const QString socket = folder_.filePath("native");
    const QString config = folder_.filePath("default.pa");
    glimmerpad_test::writeFile(config, ("load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket +
                                        "\nload-module module-sine-source source_name=testsine rate=44100 frequency=440\n")
                                           .toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", folder_.path());
    environment.insert("XDG_RUNTIME_DIR", folder_.path());
    environment.insert("PULSE_RUNTIME_PATH", folder_.path());
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, {"-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                             "--disable-shm=yes", "--log-level=error"});
    if (!process_.waitForStarted(5000)) return false;
    if (!glimmerpad_test::waitUntil([&] { return QFileInfo::exists(socket); })) return false;
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    return true;
  }
  ~PrivatePulseAudio() {
    qunsetenv("PULSE_SERVER");
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(3000)) process_.kill();
      process_.waitForFinished(3000);
    }
  }

 private:
  QTemporaryDir folder_;
  QProcess process_;
};


struct Stretch {
  double start = 0;
  double end = 0;
};

// The longest run of 5 ms windows without sound.
Stretch longestSilence(const ProbedAudio& audio) {
  const size_t window = size_t(audio.sampleRate) / 200;
  Stretch best, current;
  bool inSilence = false;
  for (size_t at = 0; at + window <= audio.samples.size(); at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += double(audio.samples[i]) * audio.samples[i];
    const bool silent = std::sqrt(sum / double(window)) < 1e-3;
    const double time = audio.startSeconds + double(at) / audio.sampleRate;
    if (silent && !inSilence) current.start = time;
    if (silent) current.end = time + double(window) / audio.sampleRate;
    inSilence = silent;
    if (silent && current.end - current.start > best.end - best.start) best = current;
  }
  return best;
}

}  // namespace

TEST(PulseMicrophone, SoundFallsSilentExactlyWhileThePictureIsFrozen) {
  PrivatePulseAudio server;
  if (!server.start()) GTEST_SKIP() << "pulseaudio is not installed (package pulseaudio) or did not start";

  auto devices = std::make_shared<FakeCaptureDevices>();
  devices->microphones = {{"Test sine", "testsine"}};
  auto capture = std::make_shared<LibavMediaCapture>();
  MicManager microphone(devices, capture, [] { return std::nullopt; });
  QTemporaryDir dir;
  RecordingVideoWriter writer(nullptr, &microphone);
  constexpr int fps = 30;
  writer.setVideoFps(fps);
  QImage frame(320, 240, QImage::Format_RGB32);
  frame.fill(Qt::darkBlue);
  ASSERT_TRUE(writer.startVideoWriter(frame.width(), frame.height(), dir.path(), true));
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return microphone.isRunning(); }));

  recordFor(writer, frame, fps, 2.0);
  writer.setPaused(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  writer.setPaused(false);
  recordFor(writer, frame, fps, 2.0);
  const RecordingVideoWriter::Result result = writer.stopVideoWriter();
  microphone.waitUntilIdle();
  ASSERT_TRUE(result.complete) << result.error.toStdString();
  ASSERT_TRUE(result.audio);

  const ProbedFile file = probeMp4(dir.filePath("recording.mp4"));
  ASSERT_TRUE(file.opened);
  ASSERT_TRUE(file.hasAudio);
  // The picture is frozen from the end of the last frame before the pause to the first after it.
  Stretch frozen;
  const auto& packets = file.video.packets;
  for (size_t i = 1; i < packets.size(); ++i) {
    if (packets[i].seconds - packets[i - 1].seconds > frozen.end - frozen.start + 1.0 / fps)
      frozen = {packets[i - 1].seconds + 1.0 / fps, packets[i].seconds};
  }
  const Stretch silent = longestSilence(file.audio);
  EXPECT_NEAR(frozen.end - frozen.start, 1.5, 0.1);
  EXPECT_NEAR(silent.start, frozen.start, 0.1) << "silent " << silent.start << "-" << silent.end;
  EXPECT_NEAR(silent.end, frozen.end, 0.1) << "frozen " << frozen.start << "-" << frozen.end;
  // Sound from the start, and none after the picture's end.
  EXPECT_GT(file.audio.rms(0.1, 0.5), 1e-3);
  const double audioEnd = file.audio.startSeconds + double(file.audio.samples.size()) / file.audio.sampleRate;
  EXPECT_NEAR(audioEnd, file.video.durationSeconds, 0.05);
}
