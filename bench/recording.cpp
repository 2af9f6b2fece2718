// Cost of the screen recorder's capture tick at 1920x1080 and its CPU share over real
// recordings, without and with the video. Prints the figures; run it through `make bench` (a
// private display). `--video-only` runs the video comparison alone.
//
//   per step   wall time (median) and CPU time (all threads, mean) of the grab, the grid
//              comparison and a keyframe (drawing, PNG, file)
//   tick       the recorder's own tick, on its thread, without a change and with a keyframe
//   CPU share  30-second recordings at the default interval (1000 ms) of a 1920x1080 window
//              that changes every second: a block that moves to a new cell each time (a
//              keyframe every second), and a block that blinks in one place (coalesced); the
//              timeline alone, as when "SaveRawVideo" is off
//   video      the default: "SaveRawVideo" on, 30 s of a full-screen window at 30 fps recorded by
//              the app itself (started as `glimmerpad --mcp`, driven as an agent drives it),
//              beside `ffmpeg -f x11grab` at the same size, rate, preset and bit rate recording
//              the display at the same moment, with one busy thread per core: frames in the file,
//              CPU of each; then the app's RSS 10 s after the stop and after five more
//              recordings, against its idle figure. Goal lines as every benchmark prints them;
//              the exit status is non-zero when one fails.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>
#include <QCoreApplication>

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <atomic>
#include <thread>
#include <vector>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include "BenchSupport.h"
#include "MediaBenchSupport.h"
#include "core/AtomicFile.h"
#include "core/PngEncoder.h"
#include "core/StorageManager.h"
#include "core/WindowDiscovery.h"
#include "platform/DisplayProvider.h"
#include "recording/FrameComparison.h"
#include "recording/KeyframeRenderer.h"
#include "recording/ScreenCaptureFrameSource.h"
#include "recording/ScreenRecorder.h"
#include "recording/media/Mp4VideoOutput.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kRuns = 21;
constexpr int kRecordingSeconds = 30;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall median and mean CPU time of `run`, printed on one line.
void measure(const char* name, const std::function<bool()>& run, const char* goal = "") {
  const double before = cpuSeconds();
  const double wall = bench::medianMs(run, kRuns, true);
  const double cpu = (cpuSeconds() - before) * 1000.0 / (kRuns + 1);
  if (wall < 0) {
    std::printf("  %-44s failed\n", name);
  } else {
    std::printf("  %-44s %7.2f ms wall %7.2f ms CPU %s\n", name, wall, cpu, goal);
  }
}

// The screen, with a black block moved to the next grid cell on every capture: every tick of
// the recorder then has a new change to save.
class MovingChangeSource : public vm::RecordingFrameSource {
 public:
  vm::RecordedFrame capture(const vm::RecordingTarget& target, bool showsCursor) override {
    vm::RecordedFrame frame = screen_.capture(target, showsCursor);
    const int cw = frame.image.width() / 8, ch = frame.image.height() / 6;
    const int cell = step_++ % 48;
    QPainter(&frame.image).fillRect((cell % 8) * cw, (cell / 8) * ch, cw, ch, Qt::black);
    return frame;
  }

 private:
  vm::ScreenCaptureFrameSource screen_;
  int step_ = 0;
};

std::unique_ptr<QProcess> fullScreenWindow(const vm::PlatformDisplay& display, const QStringList& extra) {
  return bench::startTestWindow(QStringList{"--geometry", QStringLiteral("%1x%2+0+0")
                                                              .arg(display.frame.width())
                                                              .arg(display.frame.height())} +
                                extra);
}

// Records `appName` for 30 seconds with the recorder ticking by itself; prints its CPU share.
void recordFor30Seconds(const char* what, const QString& appName, int width, int height) {
  vm::ScreenRecorder recorder(vm::StorageManager::shared());  // no video output: the timeline alone
  const double before = cpuSeconds();
  recorder.startRecording(appName, 1000, "mcp");
  QThread::sleep(kRecordingSeconds);
  recorder.stopRecording();
  const double cpu = cpuSeconds() - before;
  int64_t images = 0;
  for (const auto& entry : recorder.timeline()) images += entry.keyframe ? 1 : 0;
  std::printf("  %dx%d window, %s:\n", width, height, what);
  std::printf("    %.2f s CPU in %d s: %.2f %% of one core (goal: under 2 %%); %lld frames analysed, "
              "%lld images saved\n",
              cpu, kRecordingSeconds, cpu / kRecordingSeconds * 100.0, (long long)recorder.frameIndex(),
              (long long)images);
}


struct VideoFile {
  int64_t frames = 0;
  double seconds = 0;
  double sizeMb = 0;
  // How evenly the frames were taken, from their timestamps at 30 fps: gaps of more than one and
  // a half frames (frames missing), frames less than half a frame after the one before (taken to
  // catch up: nearly the same picture twice), the longest gap.
  int64_t longGaps = 0;
  int64_t closeFrames = 0;
  double longestGapMs = 0;
  double closestGapMs = 0;  // frames taken to catch up after a stall come this close at most
};

VideoFile probeVideo(const QString& path) {
  VideoFile file;
  file.sizeMb = QFileInfo(path).size() / 1e6;
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return file;
  if (avformat_find_stream_info(context, nullptr) >= 0) {
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    int64_t first = INT64_MAX, end = INT64_MIN;
    std::vector<int64_t> times;
    while (index >= 0 && av_read_frame(context, packet) >= 0) {
      if (packet->stream_index == index) {
        ++file.frames;
        first = std::min(first, packet->pts);
        end = std::max(end, packet->pts + packet->duration);
        times.push_back(packet->pts);
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (file.frames > 0) {
      const double unit = av_q2d(context->streams[index]->time_base);
      file.seconds = double(end - first) * unit;
      std::sort(times.begin(), times.end());
      const double frameMs = 1000.0 / 30;
      file.closestGapMs = times.size() > 1 ? 1e9 : 0;
      for (size_t i = 1; i < times.size(); ++i) {
        const double gapMs = double(times[i] - times[i - 1]) * unit * 1000.0;
        file.longestGapMs = std::max(file.longestGapMs, gapMs);
        file.closestGapMs = std::min(file.closestGapMs, gapMs);
        if (gapMs > 1.5 * frameMs) ++file.longGaps;
        if (gapMs < 0.5 * frameMs) ++file.closeFrames;
      }
    }
  }
  avformat_close_input(&context);
  return file;
}

// Figures of another process from /proc: resident set (MB) and CPU seconds (all threads).
double processRssMb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}
// What of the resident set is the heap and what is mapped files (the libraries' code), in MB.
QString processRssParts(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return {};
  double anon = 0, file = 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("RssAnon:")) anon = line.mid(8).trimmed().split(' ').first().toDouble() / 1024.0;
    if (line.startsWith("RssFile:")) file = line.mid(8).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return QStringLiteral("%1 MB anonymous, %2 MB of files").arg(anon, 0, 'f', 0).arg(file, 0, 'f', 0);
}
double processCpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = stat.readAll();
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// The app as an agent drives it: `glimmerpad --mcp` with this benchmark's home, spoken to line
// by line. The recording runs in the app it relays to (or in itself when it serves alone).
class AgentSession {
 public:
  bool start() {
    QProcessEnvironment env;
    for (const char* name : {"PATH", "DISPLAY", "USER", "LOGNAME", "SHELL", "TERM", "HOME", "XDG_CONFIG_HOME"}) {
      const QString value = qEnvironmentVariable(name);
      if (!value.isEmpty()) env.insert(name, value);
    }
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationDirPath() + "/../Vistamark/glimmerpad", {"--mcp"});
    if (!process_.waitForStarted(10000)) return false;
    return call(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
                R"("capabilities":{},"clientInfo":{"name":"bench_recording","version":"1"}}})")
        .contains("result");
  }
  QByteArray call(const QByteArray& line) {
    process_.write(line + "\n");
    qsizetype end = -1;
    QElapsedTimer timer;
    timer.start();
    while ((end = buffer_.indexOf('\n')) < 0 && timer.elapsed() < 60000) {
      process_.waitForReadyRead(1000);
      buffer_ += process_.readAllStandardOutput();
    }
    if (end < 0) return {};
    const QByteArray reply = buffer_.left(end);
    buffer_.remove(0, end + 1);
    return reply;
  }
  QByteArray tool(const char* name, const QByteArray& arguments) {
    return call(QByteArray(R"({"jsonrpc":"2.0","id":)") + QByteArray::number(++id_) + R"(,"method":"tools/call",)" +
                R"("params":{"name":")" + name + R"(","arguments":)" + arguments + "}}");
  }
  // The process that records: the app named in the endpoint record, or this one.
  qint64 recordingPid() const {
    QFile record(qEnvironmentVariable("HOME") + "/.glimmerpad/mcp-endpoint.json");
    if (record.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = record.readAll();
      const int at = bytes.indexOf("\"pid\"");
      if (at >= 0) {
        const qint64 pid = bytes.mid(bytes.indexOf(':', at) + 1).trimmed().split(',').first().split('}').first().toLongLong();
        if (pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) return pid;
      }
    }
    return process_.processId();
  }
  void stop() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) process_.kill();
  }

 private:
  QProcess process_;
  QByteArray buffer_;
  int id_ = 0;
};

// Spins `threads` busy threads until killed: the load of another program.
[[noreturn]] void spinForever(unsigned threads) {
  std::vector<std::thread> spinning;
  for (unsigned i = 0; i < threads; ++i)
    spinning.emplace_back([] {
      volatile uint64_t spin = 0;
      for (;;) spin = spin + 1;
    });
  for (std::thread& thread : spinning) thread.join();
  std::_Exit(0);
}

// One busy thread per core for as long as it lives: a loaded machine. The load is another
// program in a session of its own, as a build or a game beside the recording is: threads of this
// benchmark's own process would share one scheduling group with the X server and ffmpeg (all
// started from this session) and starve the server, which no other program's load does.
class BusyLoad {
 public:
  BusyLoad() {
    threads_ = std::max(1u, std::thread::hardware_concurrency());
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray count = QByteArray::number(threads_);
    std::fflush(stdout);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      const char* argv[] = {self.constData(), "--busy-threads", count.constData(), nullptr};
      ::execv(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
  }
  ~BusyLoad() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  unsigned threads() const { return pid_ > 0 ? threads_ : 0; }

 private:
  unsigned threads_ = 0;
  pid_t pid_ = -1;
};

// What the app logged about the first recording's frames: its capture loop's ticks (how many
// were given up, and where the time went) and its encoder's frames.
QStringList firstRecordingFrameLines() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty()) state = qEnvironmentVariable("HOME") + "/.local/state";
  QFile log(state + "/glimmerpad/glimmerpad.log");
  QStringList lines;
  if (!log.open(QIODevice::ReadOnly)) return lines;
  bool withVideo = false;  // the recording with a video writer, not one of the timeline alone
  for (const QByteArray& line : log.readAll().split('\n')) {
    withVideo = withVideo || line.contains("video writer started");
    if (!withVideo) continue;
    if (line.contains("capture tick(s)") || line.contains("video frames:") || line.contains("video saved"))
      lines << QString::fromUtf8(line);
    if (line.contains("recording stopped (session")) break;
  }
  return lines;
}

// "goal: bench_recording | what | figure | goal | PASS" (and the failures counted).
int failures = 0;
void goal(const QString& what, const QString& figure, const QString& target, bool pass) {
  if (!pass) ++failures;
  std::printf("goal: bench_recording | %s | %s | %s | %s\n", qPrintable(what), qPrintable(figure),
              qPrintable(target), pass ? "PASS" : "FAIL");
}

// The default recording as an agent makes it in the app (video on, 30 fps) of a full-screen
// window, with `ffmpeg -f x11grab` recording the same display at the same moment, on a machine
// with one busy thread per core; then the app's memory after the stop and after five more.
void compareAppWithFfmpeg(const vm::PlatformDisplay& display) {
  const int width = display.pixelSize.width(), height = display.pixelSize.height();
  const int64_t bitRate = int64_t(width) * height * 2;
  constexpr int kFps = 30;
  QTemporaryDir dir;
  vm::StorageManager::shared().setSaveRawVideo(true);
  vm::StorageManager::shared().setVideoFps(kFps);

  AgentSession agent;
  if (!agent.start()) {
    goal("the app answers an agent", "no answer", "an answer", false);
    return;
  }
  QThread::sleep(5);  // the app settles after its start
  const qint64 pid = agent.recordingPid();
  const double rssIdle = processRssMb(pid);
  const QString partsIdle = processRssParts(pid);

  double appCpu = 0;
  bench::ChildFigures ffmpeg;
  VideoFile ours, theirs;
  size_t busyThreads = 0;
  {
    BusyLoad load;
    busyThreads = load.threads();
    const QString ffmpegPath = dir.filePath("ffmpeg.mp4");
    const bench::RunningChild ffmpegChild = bench::startChild(
        "ffmpeg", {"-y", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-framerate",
                   QString::number(kFps), "-video_size", QString("%1x%2").arg(width).arg(height), "-i",
                   qEnvironmentVariable("DISPLAY"), "-t", QString::number(kRecordingSeconds), "-c:v", "libx264",
                   "-preset", "veryfast", "-b:v", QString::number(bitRate), "-bf", "0", "-g",
                   QString::number(kFps * 2), "-pix_fmt", "yuv420p", "-fps_mode", "passthrough", ffmpegPath});
    const double cpuBefore = processCpuSeconds(pid);
    agent.tool("start_recording", R"({"app_name":"MoverApp"})");
    QThread::sleep(kRecordingSeconds);
    agent.tool("stop_recording", "{}");
    appCpu = processCpuSeconds(pid) - cpuBefore;
    ffmpeg = bench::finishChild(ffmpegChild);
    theirs = probeVideo(ffmpegPath);
  }
  const QStringList frameLines = firstRecordingFrameLines();
  const std::optional<QString> latest = vm::StorageManager::shared().latestSessionDir();
  ours = probeVideo(QDir(latest.value_or(QString())).filePath("recording.mp4"));
  QThread::sleep(10);
  const double rssAfterOne = processRssMb(pid);
  const QString partsAfterOne = processRssParts(pid);
  for (int i = 0; i < 5; ++i) {
    agent.tool("start_recording", R"({"app_name":"MoverApp"})");
    QThread::sleep(10);
    agent.tool("stop_recording", "{}");
  }
  QThread::sleep(10);
  const double rssAfterSix = processRssMb(pid);
  agent.stop();

  std::printf("%d s of a %dx%d full-screen window at %d fps, the app recording as an agent asks it (video on), "
              "ffmpeg -f x11grab recording the display at the same moment, %zu busy threads of another program beside\n",
              kRecordingSeconds, width, height, kFps, busyThreads);
  std::printf("  %-22s %8s %8s %8s %10s %10s %12s %12s\n", "", "frames", "length", "CPU s", "gaps>50ms",
              "apart<17ms", "longest gap", "closest gap");
  std::printf("  %-22s %8lld %7.2fs %8.2f %10lld %10lld %9.0f ms %9.1f ms\n", "Glimmerpad (the app)",
              (long long)ours.frames, ours.seconds, appCpu, (long long)ours.longGaps, (long long)ours.closeFrames,
              ours.longestGapMs, ours.closestGapMs);
  std::printf("  %-22s %8lld %7.2fs %8.2f %10lld %10lld %9.0f ms %9.1f ms\n",
              ffmpeg.ok ? "ffmpeg -f x11grab" : "ffmpeg (failed)", (long long)theirs.frames, theirs.seconds,
              ffmpeg.cpuMs / 1000, (long long)theirs.longGaps, (long long)theirs.closeFrames, theirs.longestGapMs,
              theirs.closestGapMs);
  std::printf("alike: the same display at the same moment, 30 fps, libx264 veryfast at the same bit rate, "
              "yuv420p, no B-frames, a key frame every 2 s, only frames actually captured (ffmpeg with "
              "-fps_mode passthrough: no duplicated frames)\n");
  std::printf("not alike: the app grabs one window (covering the display) and also keeps its change timeline "
              "and keyframes; ffmpeg grabs the display; x264 runs 4 threads in the app, its own choice in ffmpeg\n");
  std::printf("the app's log of that recording:\n");
  for (const QString& line : frameLines) std::printf("  %s\n", qPrintable(line));
  std::printf("  app RSS idle: %s; 10 s after the stop: %s\n", qPrintable(partsIdle), qPrintable(partsAfterOne));
  const int64_t expected = int64_t(kRecordingSeconds) * kFps;
  goal("frames in a 30-s recording under load", QString::number(ours.frames), QString("%1 +- 9").arg(expected),
       std::llabs(ours.frames - expected) <= 9);
  goal("app CPU against ffmpeg's, same recording", QString("%1 s vs %2 s").arg(appCpu, 0, 'f', 1).arg(ffmpeg.cpuMs / 1000, 0, 'f', 1),
       "<= ffmpeg's", ffmpeg.ok && appCpu <= ffmpeg.cpuMs / 1000);
  goal("app RSS 10 s after the stop, against idle", QString("%1 MB vs %2 MB").arg(rssAfterOne, 0, 'f', 0).arg(rssIdle, 0, 'f', 0),
       "<= idle + 50 MB", rssIdle > 0 && rssAfterOne - rssIdle <= 50);
  goal("app RSS 10 s after five more recordings, against idle",
       QString("%1 MB vs %2 MB").arg(rssAfterSix, 0, 'f', 0).arg(rssIdle, 0, 'f', 0), "<= idle + 50 MB",
       rssIdle > 0 && rssAfterSix - rssIdle <= 50);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--busy-threads") == 0) spinForever(unsigned(std::atoi(argv[2])));
  // Fonts for keyframe labels without a window of our own; the platform layer reaches the X
  // server by itself.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  bench::useHomeOfItsOwn(home);
  QGuiApplication app(argc, argv);
  // The test windows started below are real X clients.
  ::unsetenv("QT_QPA_PLATFORM");

  const auto displays = vm::DisplayProvider::shared()->displays();
  if (displays.empty()) {
    std::fprintf(stderr, "bench_recording: no X display\n");
    return 1;
  }
  const auto& display = displays.front();
  const int width = display.pixelSize.width(), height = display.pixelSize.height();
  const bool videoOnly = app.arguments().contains("--video-only");
  auto desktop = fullScreenWindow(display, {"--type", "desktop", "--pattern", "gradient"});
  auto page = bench::startTestWindow({"--title", "Document", "--pattern", "page", "--geometry", "1100x800+60+80"});
  if (!desktop || !page) {
    std::fprintf(stderr, "bench_recording: the test windows did not start\n");
    return 1;
  }

  if (videoOnly) {
    auto mover = fullScreenWindow(display, {"--class", "MoverApp", "--color", "#f0f0f0", "--moving-block", "1000"});
    compareAppWithFfmpeg(display);
    for (QProcess* process : {desktop.get(), page.get(), mover.get()}) {
      process->terminate();
      process->waitForFinished(3000);
    }
    return failures > 0 ? 1 : 0;
  }
  std::printf("Recording tick on a %dx%d desktop (gradient and a page of text), %d runs\n", width, height, kRuns);
  const vm::RecordingTarget target = vm::RecordingTarget::fullScreen(display.id);
  vm::ScreenCaptureFrameSource source;
  QImage previous, current;
  measure("grab (whole display, MIT-SHM)", [&] {
    previous = current;
    current = source.capture(target, false).image;
    return !current.isNull();
  });
  QImage changed = current.copy();
  QPainter(&changed).fillRect(0, 0, width / 8, height / 6, Qt::black);
  measure("compare, no change", [&] { return vm::FrameComparison::diffFrames(previous, current).empty(); });
  measure("compare, one cell changed", [&] { return vm::FrameComparison::diffFrames(current, changed).size() == 1; });
  const auto cells = vm::FrameComparison::diffFrames(current, changed);
  QImage keyframe;
  measure("keyframe: drawing", [&] {
    keyframe = vm::KeyframeRenderer::render(changed, cells);
    return !keyframe.isNull();
  });
  QByteArray png;
  measure("keyframe: PNG", [&] {
    png = vm::encodePngFast(keyframe);
    return !png.isEmpty();
  });
  const QString keyframePath = home.filePath("change-001.png");
  measure("keyframe: file", [&] { return vm::writeFileAtomically(keyframePath, png); });
  {
    vm::ScreenRecorder recorder(vm::StorageManager::shared(), nullptr, nullptr, vm::ScreenRecorder::Ticks::manual);
    recorder.startRecording(target, 1000, "mcp");
    measure("tick without a change (grab + compare)", [&] {
      recorder.tickNow();
      return true;
    }, "(goal: under 8 ms)");
    recorder.stopRecording();
  }
  {
    vm::ScreenRecorder recorder(vm::StorageManager::shared(), std::make_shared<MovingChangeSource>(), nullptr,
                                vm::ScreenRecorder::Ticks::manual);
    recorder.startRecording(target, 1000, "mcp");
    measure("tick with a keyframe (grab, compare, save)", [&] {
      recorder.tickNow();
      return true;
    });
    recorder.stopRecording();
  }

  std::printf("%d-second recordings at the default interval (1000 ms), the timeline alone (\"SaveRawVideo\" off)\n",
              kRecordingSeconds);
  auto mover = fullScreenWindow(display, {"--class", "MoverApp", "--color", "#f0f0f0", "--moving-block", "1000"});
  if (!mover) return 1;
  recordFor30Seconds("a block moving to a new cell every second", "MoverApp", width, height);
  compareAppWithFfmpeg(display);
  mover->terminate();
  mover->waitForFinished(3000);
  auto blinker = fullScreenWindow(display, {"--class", "BlinkerApp", "--color", "#f0f0f0", "--blinking-block", "1000"});
  if (!blinker) return 1;
  recordFor30Seconds("a block blinking in one place every second", "BlinkerApp", width, height);

  for (QProcess* process : {desktop.get(), page.get(), blinker.get()}) {
    process->terminate();
    process->waitForFinished(3000);
  }
  return failures > 0 ? 1 : 0;
}
