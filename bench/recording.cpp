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
//   video      the default: "SaveRawVideo" on, 30 s of the whole display at 30 fps through the
//              app's own recorder loop and MP4 writer, beside `ffmpeg -f x11grab` at the same
//              size, rate, preset and bit rate recording at the same time: frames in the file,
//              its length, CPU, peak RSS, RSS after the stop, file size
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/resource.h>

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
  vm::ScreenRecorder recorder;  // no video output: the timeline alone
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


// Resident and peak resident set of this process, in MB.
double statusMb(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return 0;
}
// From here on VmHWM counts anew (the kernel resets it when "5" is written here).
void resetPeakRss() {
  QFile clear("/proc/self/clear_refs");
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

struct VideoFile {
  int64_t frames = 0;
  double seconds = 0;
  double sizeMb = 0;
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
    while (index >= 0 && av_read_frame(context, packet) >= 0) {
      if (packet->stream_index == index) {
        ++file.frames;
        first = std::min(first, packet->pts);
        end = std::max(end, packet->pts + packet->duration);
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (file.frames > 0) file.seconds = double(end - first) * av_q2d(context->streams[index]->time_base);
  }
  avformat_close_input(&context);
  return file;
}

const char* verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

// The default recording: video on, 30 fps, the whole display; then ffmpeg on the same display.
void compareVideoWithFfmpeg(const vm::PlatformDisplay& display) {
  const int width = display.pixelSize.width(), height = display.pixelSize.height();
  const int64_t bitRate = int64_t(width) * height * 2;
  constexpr int kFps = 30;
  QTemporaryDir dir;

  auto output = std::make_shared<vm::Mp4VideoOutput>(nullptr, nullptr);
  vm::ScreenRecorder recorder(nullptr, output);
  // Both record the same display at the same time, so both meet the same load on a busy machine.
  const QString ffmpegPath = dir.filePath("ffmpeg.mp4");
  const bench::RunningChild ffmpegChild = bench::startChild(
      "ffmpeg", {"-y", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-framerate",
                 QString::number(kFps), "-video_size", QString("%1x%2").arg(width).arg(height), "-i",
                 qEnvironmentVariable("DISPLAY"), "-t", QString::number(kRecordingSeconds), "-c:v", "libx264",
                 "-preset", "veryfast", "-b:v", QString::number(bitRate), "-bf", "0", "-g",
                 QString::number(kFps * 2), "-pix_fmt", "yuv420p", ffmpegPath});
  const double rssBefore = statusMb("VmRSS:");
  resetPeakRss();
  const double cpuBefore = cpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  recorder.startRecording(vm::RecordingTarget::fullScreen(display.id), 1000, "mcp");
  const QString sessionDir = recorder.currentSessionDir().value_or(QString());
  QThread::sleep(kRecordingSeconds);
  recorder.stopRecording();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpu = cpuSeconds() - cpuBefore;
  const double peak = statusMb("VmHWM:");
  const double rssAfter = statusMb("VmRSS:");
  const VideoFile ours = probeVideo(QDir(sessionDir).filePath("recording.mp4"));
  const bench::ChildFigures ffmpeg = bench::finishChild(ffmpegChild);
  const VideoFile theirs = probeVideo(ffmpegPath);

  std::printf("%d s of the %dx%d display at %d fps with the video on (the default), %.1f Mbit/s, veryfast, "
              "both at once\n",
              kRecordingSeconds, width, height, kFps, bitRate / 1e6);
  std::printf("  %-26s %8s %8s %8s %9s %9s %9s %8s\n", "", "frames", "length", "CPU s", "cores", "peak MB",
              "after MB", "file MB");
  std::printf("  %-26s %8lld %7.2fs %8.2f %9.2f %9.0f %9.0f %8.2f   (RSS before %.0f MB, %lld ticks skipped)\n",
              "Glimmerpad recorder", (long long)ours.frames, ours.seconds, cpu, cpu / wall, peak, rssAfter,
              ours.sizeMb, rssBefore, (long long)recorder.skippedTicks());
  std::printf("  %-26s %8lld %7.2fs %8.2f %9.2f %9.0f %9s %8.2f\n",
              ffmpeg.ok ? "ffmpeg -f x11grab" : "ffmpeg -f x11grab (failed)", (long long)theirs.frames,
              theirs.seconds, ffmpeg.cpuMs / 1000, ffmpeg.wallMs > 0 ? ffmpeg.cpuMs / ffmpeg.wallMs : 0,
              ffmpeg.peakMb, "-", theirs.sizeMb);
  const int64_t expected = int64_t(kRecordingSeconds) * kFps;
  std::printf("  goal: %lld +- 9 frames                  %lld   %s\n", (long long)expected, (long long)ours.frames,
              verdict(std::llabs(ours.frames - expected) <= 9));
  std::printf("  goal: length within 0.1 s of %d s (start to stop %.2f s)  %.2f s %s\n", kRecordingSeconds, wall, ours.seconds,
              verdict(std::abs(ours.seconds - kRecordingSeconds) <= 0.1));
  std::printf("  goal: CPU no more than ffmpeg's           %.2f s vs %.2f s %s\n", cpu, ffmpeg.cpuMs / 1000,
              verdict(ffmpeg.ok && cpu <= ffmpeg.cpuMs / 1000));
  std::printf("  goal: peak RSS no more than ffmpeg's      %.0f MB vs %.0f MB %s\n", peak, ffmpeg.peakMb,
              verdict(ffmpeg.ok && peak <= ffmpeg.peakMb));
  std::printf("  goal: RSS after within 50 MB of before    %.0f MB vs %.0f MB %s\n", rssAfter, rssBefore,
              verdict(rssAfter - rssBefore <= 50));
}

}  // namespace

int main(int argc, char** argv) {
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
    compareVideoWithFfmpeg(display);
    for (QProcess* process : {desktop.get(), page.get(), mover.get()}) {
      process->terminate();
      process->waitForFinished(3000);
    }
    return 0;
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
    vm::ScreenRecorder recorder(nullptr, nullptr, vm::ScreenRecorder::Ticks::manual);
    recorder.startRecording(target, 1000, "mcp");
    measure("tick without a change (grab + compare)", [&] {
      recorder.tickNow();
      return true;
    }, "(goal: under 8 ms)");
    recorder.stopRecording();
  }
  {
    vm::ScreenRecorder recorder(std::make_shared<MovingChangeSource>(), nullptr, vm::ScreenRecorder::Ticks::manual);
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
  compareVideoWithFfmpeg(display);
  mover->terminate();
  mover->waitForFinished(3000);
  auto blinker = fullScreenWindow(display, {"--class", "BlinkerApp", "--color", "#f0f0f0", "--blinking-block", "1000"});
  if (!blinker) return 1;
  recordFor30Seconds("a block blinking in one place every second", "BlinkerApp", width, height);

  for (QProcess* process : {desktop.get(), page.get(), blinker.get()}) {
    process->terminate();
    process->waitForFinished(3000);
  }
  return 0;
}
