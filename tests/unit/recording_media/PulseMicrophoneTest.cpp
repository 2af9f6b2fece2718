// The microphone through a private PulseAudio server, with the two kinds of source a person's
// machine has: one that hands its sound over in two-second blocks (PulseAudio's sine source) and a
// low-latency one (a pipe source the test feeds a tone in 10 ms pieces, paced by the clock). A
// recording with a pause, and with markers the test sets itself on the low-latency source: the
// picture flashes white while the tone stops. What a player gets: a sound track as long as the picture, sound wherever the source
// played outside the pause, and sound and picture within 40 ms of each other at the start, at
// the markers, at the pause and at the end.
#include <gtest/gtest.h>
#include <poll.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Mp4Probe.h"
#include "TestEnvironment.h"
#include "platform/fake/FakeCaptureDevices.h"
#include "platform/libav/LibavMediaCapture.h"
#include "recording/media/MicManager.h"
#include "recording/media/RecordingVideoWriter.h"

using namespace vm;

namespace {

// Starts a program with posix_spawn: glibc's own clone inside it is not the one ThreadSanitizer's
// run-time (clang 14) wraps, whose fork handling fails a check of its own now and then when other
// threads run (QProcess calls that one). Returns the child's pid, or -1.
pid_t spawnProgram(const QString& program, const QStringList& arguments,
                   const QList<QPair<QByteArray, QByteArray>>& environmentChanges = {}) {
  QList<QByteArray> words{QFile::encodeName(program)};
  for (const QString& argument : arguments) words << argument.toLocal8Bit();
  std::vector<char*> argv;
  for (QByteArray& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  QList<QByteArray> settings;
  for (char** entry = environ; *entry; ++entry) {
    const QByteArray setting(*entry);
    bool replaced = false;
    for (const auto& [name, value] : environmentChanges) replaced = replaced || setting.startsWith(name + '=');
    if (!replaced) settings << setting;
  }
  for (const auto& [name, value] : environmentChanges) settings << name + '=' + value;
  std::vector<char*> envp;
  for (QByteArray& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// Waits for a spawned child's exit status, ending it after `timeoutMs`; -1 when it did not exit.
int waitForExit(pid_t pid, int timeoutMs) {
  int status = 0;
  for (int waited = 0;; waited += 10) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (waited >= timeoutMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// A PulseAudio server of the test's own, on a socket in a temporary folder; gone with the object.
class PrivatePulseAudio {
 public:
  bool start() {
    const QString program = QStandardPaths::findExecutable("pulseaudio");
    if (program.isEmpty() || !folder_.isValid()) return false;
    const QString socket = folder_.filePath("native");
    const QString config = folder_.filePath("default.pa");
    glimmerpad_test::writeFile(config, ("load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket +
                                        "\nload-module module-sine-source source_name=blocks rate=44100 frequency=440"
                                        "\nload-module module-pipe-source source_name=voice file=" + pipePath() +
                                        " format=s16le rate=44100 channels=1\n")
                                           .toUtf8());
    const QByteArray folder = QFile::encodeName(folder_.path());
    pid_ = spawnProgram(program,
                        {"-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disable-shm=yes", "--log-level=error"},
                        {{"HOME", folder}, {"XDG_RUNTIME_DIR", folder}, {"PULSE_RUNTIME_PATH", folder}});
    if (pid_ < 0) return false;
    // The last module's pipe tells that every source is there.
    if (!glimmerpad_test::waitUntil([&] { return QFileInfo::exists(socket) && QFileInfo::exists(pipePath()); }))
      return false;
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    return true;
  }
  ~PrivatePulseAudio() {
    qunsetenv("PULSE_SERVER");
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      waitForExit(pid_, 3000);
    }
  }
  QString pipePath() const { return folder_.filePath("voice"); }

 private:
  QTemporaryDir folder_;
  pid_t pid_ = -1;
};

// Feeds the pipe source a 660 Hz tone in 10 ms pieces, each written when its time has come, with
// silence over the stretches asked for (host clock).
class ToneFeeder {
 public:
  explicit ToneFeeder(const QString& pipe) {
    fd_ = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_CLOEXEC);
    thread_ = std::thread([this] { run(); });
  }
  ~ToneFeeder() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void silence(int64_t fromUs, int64_t untilUs) {
    std::lock_guard lock(mutex_);
    silences_.push_back({fromUs, untilUs});
  }

 private:
  void run() {
    // A source that is suspended or unloaded closes its end of the pipe: the write then fails
    // (and ends the feeder) instead of the signal ending the whole test program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    constexpr int rate = 44100, piece = rate / 100;
    int64_t next = hostTimeMicros();
    int64_t written = 0;
    while (!stop_ && fd_ >= 0) {
      bool quiet = false;
      {
        std::lock_guard lock(mutex_);
        for (const auto& [from, until] : silences_) quiet = quiet || (next >= from && next < until);
      }
      int16_t samples[piece];
      for (int i = 0; i < piece; ++i)
        samples[i] = quiet ? 0 : int16_t(8000 * std::sin(2 * M_PI * 660 * double(written + i) / rate));
      written += piece;
      // The sound server stops reading once the microphone is closed: wait for room with a
      // bound, so that the feeder can always be stopped (a piece is below PIPE_BUF, so a
      // write after POLLOUT does not block).
      pollfd room{fd_, POLLOUT, 0};
      while (!stop_ && ::poll(&room, 1, 50) == 0) {
      }
      if (stop_) break;
      if (::write(fd_, samples, sizeof samples) != ssize_t(sizeof samples)) break;
      next += 10000;
      std::this_thread::sleep_for(std::chrono::microseconds(std::max<int64_t>(0, next - hostTimeMicros())));
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<int64_t, int64_t>> silences_;
  std::thread thread_;
};

struct Stretch {
  double start = 0;
  double end = 0;
  double length() const { return end - start; }
};

// Runs of 5 ms windows without sound, longer than `minimum` seconds.
std::vector<Stretch> silences(const ProbedAudio& audio, double minimum) {
  const size_t window = size_t(audio.sampleRate) / 200;
  std::vector<Stretch> found;
  std::optional<Stretch> current;
  for (size_t at = 0; at + window <= audio.samples.size(); at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += double(audio.samples[i]) * audio.samples[i];
    const bool silent = std::sqrt(sum / double(window)) < 1e-3;
    const double time = audio.startSeconds + double(at) / audio.sampleRate;
    if (silent && !current) current = Stretch{time, time};
    if (silent) current->end = time + double(window) / audio.sampleRate;
    if (!silent && current) {
      if (current->length() > minimum) found.push_back(*current);
      current.reset();
    }
  }
  if (current && current->length() > minimum) found.push_back(*current);
  return found;
}

struct Source {
  const char* name;
  const char* device;
  bool markers;  // whether the test can mute it at a moment of its choosing
};

class PulseMicrophone : public ::testing::TestWithParam<Source> {};

// A writer of 320×240 frames at 30 fps with sound from `device`, one of the private server's
// sources; the microphone opens as the writer starts.
struct MicrophoneRecording {
  static constexpr int fps = 30;
  MicrophoneRecording(const char* name, const char* device)
      : devices(std::make_shared<FakeCaptureDevices>()),
        microphone((devices->microphones = {{name, device}}, devices), std::make_shared<LibavMediaCapture>(),
                   [] { return std::nullopt; }),
        writer(nullptr, &microphone) {
    writer.setVideoFps(fps);
    dark.fill(Qt::darkBlue);
  }
  bool start() {
    return writer.startVideoWriter(dark.width(), dark.height(), dir.path(), true) &&
           glimmerpad_test::waitUntil([&] { return microphone.isRunning(); });
  }
  std::shared_ptr<FakeCaptureDevices> devices;
  MicManager microphone;
  QTemporaryDir dir;
  RecordingVideoWriter writer;
  QImage dark{320, 240, QImage::Format_RGB32};
};

TEST_P(PulseMicrophone, SoundKeepsInStepWithThePictureThroughAPause) {
  PrivatePulseAudio server;
  if (!server.start()) GTEST_SKIP() << "pulseaudio is not installed (package pulseaudio) or did not start";
  const Source source = GetParam();

  std::optional<ToneFeeder> tone;
  if (source.markers) {
    tone.emplace(server.pipePath());
    ASSERT_TRUE(tone->ok());
  }
  MicrophoneRecording recording(source.name, source.device);
  MicManager& microphone = recording.microphone;
  QTemporaryDir& dir = recording.dir;
  RecordingVideoWriter& writer = recording.writer;
  QImage& dark = recording.dark;
  constexpr int fps = MicrophoneRecording::fps;
  QImage white(320, 240, QImage::Format_RGB32);
  white.fill(Qt::white);
  ASSERT_TRUE(recording.start());
  const int64_t origin = writer.writerStartHostTimeUs();

  // Where the markers were set, in seconds of the file.
  std::vector<Stretch> marks;
  auto seconds = [&](int64_t hostUs) { return double(hostUs - origin) / 1e6; };
  // Frames at the loop's pace, each stamped with the time it was taken, for `length` seconds;
  // with a marker from `markAt` on for 150 ms.
  auto record = [&](double length, std::optional<double> markAt) {
    const int64_t begin = hostTimeMicros();
    int64_t next = begin;
    std::optional<Stretch> mark;
    while (next < begin + int64_t(length * 1e6)) {
      const double elapsed = double(hostTimeMicros() - begin) / 1e6;
      const int64_t now = hostTimeMicros();
      if (source.markers && markAt && !mark && elapsed >= *markAt) {
        mark = Stretch{seconds(now), seconds(now + 150000)};
        marks.push_back(*mark);
        tone->silence(now, now + 150000);
      }
      const bool flashing = mark && seconds(now) < mark->end;
      writer.appendVideoFrame(flashing ? white : dark, now);
      next += 1000000 / fps;
      std::this_thread::sleep_for(std::chrono::microseconds(std::max<int64_t>(0, next - hostTimeMicros())));
    }
  };

  record(3.0, 1.0);
  const double pausedAt = seconds(hostTimeMicros());
  writer.setPaused(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  writer.setPaused(false);
  const double resumedAt = seconds(hostTimeMicros());
  record(3.0, 1.0);
  const RecordingVideoWriter::Result result = writer.stopVideoWriter();
  // The microphone's reader returns from its read only with sound: close it while the source
  // still plays, then stop the tone.
  microphone.waitUntilIdle();
  tone.reset();
  ASSERT_TRUE(result.complete) << result.error.toStdString();
  ASSERT_TRUE(result.audio);

  const ProbedFile file = probeMp4(dir.filePath("recording.mp4"));
  ASSERT_TRUE(file.opened);
  ASSERT_TRUE(file.hasAudio);
  const auto& packets = file.video.packets;
  ASSERT_GT(packets.size(), 100u);
  const double videoStart = packets.front().seconds;
  const double videoEnd = videoStart + file.video.durationSeconds;
  const double audioEnd = file.audio.startSeconds + double(file.audio.samples.size()) / file.audio.sampleRate;

  // As long as the picture, and ending with it.
  EXPECT_NEAR(audioEnd - file.audio.startSeconds, videoEnd - videoStart, 0.1);
  EXPECT_NEAR(audioEnd, videoEnd, 0.04);
  // Sound from the first frame on, give or take the microphone's first block: it opens as the
  // writer starts, and on a loaded machine its first sound may come a little after the first
  // frame.
  constexpr double kFirstBlockAllowance = 0.1;
  EXPECT_GT(file.audio.rms(videoStart + kFirstBlockAllowance, videoStart + kFirstBlockAllowance + 0.04), 1e-3)
      << "silent at the start";

  // Silence only where the picture froze and where the test muted the source.
  std::vector<Stretch> silent;
  for (const Stretch& s : silences(file.audio, 0.02))
    if (s.end > videoStart + kFirstBlockAllowance) silent.push_back(s);
  std::vector<Stretch> expected = marks;
  expected.insert(expected.begin() + (expected.empty() ? 0 : 1), Stretch{pausedAt, resumedAt});
  std::string found;
  for (const Stretch& s : silent) found += " " + std::to_string(s.start) + "-" + std::to_string(s.end);
  ASSERT_EQ(silent.size(), expected.size()) << "silences:" << found;
  // Against this thread's own clock readings, taken before it asks for the pause or the mute: on
  // a loaded machine the writer and the tone see those moments a little later. Sound against
  // picture, what a person sees and hears, is held to 40 ms below.
  constexpr double kTestClockAllowance = 0.06;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(silent[i].start, expected[i].start, kTestClockAllowance) << "silences:" << found;
    EXPECT_NEAR(silent[i].end, expected[i].end, kTestClockAllowance) << "silences:" << found;
  }
  // The frozen picture is the pause: the last frame before it and the first after it.
  Stretch frozen;
  for (size_t i = 1; i < packets.size(); ++i) {
    if (packets[i].seconds - packets[i - 1].seconds > frozen.length() + 1.0 / fps)
      frozen = {packets[i - 1].seconds + 1.0 / fps, packets[i].seconds};
  }
  EXPECT_NEAR(frozen.start, silent[expected.size() > 1 ? 1 : 0].start, 0.04);
  EXPECT_NEAR(frozen.end, silent[expected.size() > 1 ? 1 : 0].end, 0.04);
  std::printf("offsets (ms, sound less picture): end %+.0f, pause start %+.0f, pause end %+.0f\n",
              (audioEnd - videoEnd) * 1000, (silent[expected.size() > 1 ? 1 : 0].start - frozen.start) * 1000,
              (silent[expected.size() > 1 ? 1 : 0].end - frozen.end) * 1000);
  // The flashes in the picture where the sound was muted.
  if (source.markers) {
    ASSERT_EQ(marks.size(), 2u);
    std::vector<Stretch> flashes;
    for (const auto& [at, image] : file.video.frames) {
      const bool bright = qGray(image.pixel(image.width() / 2, image.height() / 2)) > 200;
      if (bright && (flashes.empty() || flashes.back().end < at - 1.5 / fps)) flashes.push_back({at, at});
      if (bright) flashes.back().end = at + 1.0 / fps;
    }
    ASSERT_EQ(flashes.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const Stretch& muted = silent[i == 0 ? 0 : 2];
      EXPECT_NEAR(muted.start, flashes[i].start, 0.04) << "silences:" << found;
      EXPECT_NEAR(muted.end, flashes[i].end, 0.04) << "silences:" << found;
      std::printf("offsets (ms, sound less picture): marker %zu start %+.0f, end %+.0f\n", i,
                  (muted.start - flashes[i].start) * 1000, (muted.end - flashes[i].end) * 1000);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, PulseMicrophone,
                         ::testing::Values(Source{"Two-second blocks", "blocks", false},
                                           Source{"Low latency", "voice", true}),
                         [](const auto& info) { return std::string(info.param.markers ? "LowLatency" : "Blocks"); });

// A microphone that goes quiet mid-recording: its source stops delivering (the feeder stops, the
// server suspends the source) or goes away (its module unloaded). The stop must not wait on it:
// PulseAudio's input waits for sound without heeding an interrupt, and a close that waited for
// the reader would hang until sound came again.
struct Quieting {
  const char* name;
  QStringList pactl;  // the command that makes the source quiet; none: stop the tone feeder
  QStringList undo;   // brings the sound back, so a reader still waiting returns
};

class QuietMicrophone : public ::testing::TestWithParam<Quieting> {};

TEST_P(QuietMicrophone, StopsPromptlyWithAGoodFile) {
  PrivatePulseAudio server;
  if (!server.start()) GTEST_SKIP() << "pulseaudio is not installed (package pulseaudio) or did not start";
  const Quieting quieting = GetParam();
  std::optional<ToneFeeder> tone(std::in_place, server.pipePath());
  ASSERT_TRUE(tone->ok());
  MicrophoneRecording recording("Low latency", "voice");
  MicManager& microphone = recording.microphone;
  QTemporaryDir& dir = recording.dir;
  RecordingVideoWriter& writer = recording.writer;
  QImage& dark = recording.dark;
  constexpr int fps = MicrophoneRecording::fps;
  ASSERT_TRUE(recording.start());
  auto record = [&](double length) {
    const int64_t begin = hostTimeMicros();
    for (int64_t next = begin; next < begin + int64_t(length * 1e6); next += 1000000 / fps) {
      writer.appendVideoFrame(dark, hostTimeMicros());
      std::this_thread::sleep_for(std::chrono::microseconds(std::max<int64_t>(0, next - hostTimeMicros())));
    }
  };
  auto pactl = [](const QStringList& arguments) {
    const pid_t pid = spawnProgram(QStandardPaths::findExecutable("pactl"), arguments);
    return pid > 0 && waitForExit(pid, 30000) == 0;
  };

  record(1.5);
  const bool sourceStays = quieting.pactl.isEmpty() || !quieting.undo.isEmpty();
  // A source that goes away takes its pipe's reader with it: the feeder stops first.
  if (quieting.pactl.isEmpty() || !sourceStays) tone.reset();
  if (!quieting.pactl.isEmpty()) {
    ASSERT_TRUE(pactl(quieting.pactl)) << "pactl " << quieting.pactl.join(' ').toStdString();
  }
  record(1.0);

  // The stop, up to the microphone closed, on a thread of its own: a stop that hangs fails the
  // test instead of holding it.
  std::atomic<bool> stopped{false};
  RecordingVideoWriter::Result result;
  std::thread stopper([&] {
    result = writer.stopVideoWriter();
    microphone.waitUntilIdle();
    stopped = true;
  });
  // The close gives up on the reader within a second; the rest is margin for a loaded machine.
  const bool prompt = glimmerpad_test::waitUntil([&] { return stopped.load(); }, std::chrono::milliseconds(3000));
  // Sound again, so that a stop still waiting for the reader can end.
  if (quieting.pactl.isEmpty())
    tone.emplace(server.pipePath());
  else if (!quieting.undo.isEmpty())
    pactl(quieting.undo);
  stopper.join();
  EXPECT_TRUE(prompt) << "the stop waited on the quiet microphone";

  ASSERT_TRUE(result.complete) << result.error.toStdString();
  EXPECT_TRUE(result.audio);
  const ProbedFile file = probeMp4(dir.filePath("recording.mp4"));
  ASSERT_TRUE(file.opened);
  EXPECT_TRUE(file.hasAudio);
  EXPECT_NEAR(file.video.durationSeconds, 2.5, 0.3);
  EXPECT_EQ(int(file.video.packets.size()), result.frameCount);
  // The sound up to the moment the source went quiet.
  EXPECT_GT(file.audio.rms(0.5, 1.0), 1e-3);

  // The microphone opens again for the next recording once its source is back.
  if (!sourceStays) return;
  tone.reset();
  tone.emplace(server.pipePath());
  microphone.start();
  EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return microphone.isRunning(); }));
  microphone.stop();
  microphone.waitUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuietMicrophone,
    ::testing::Values(Quieting{"FeederStops", {}, {}},
                      Quieting{"SourceSuspended", {"suspend-source", "voice", "1"}, {"suspend-source", "voice", "0"}},
                      Quieting{"SourceUnloaded", {"unload-module", "module-pipe-source"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
