// Cost of the screen recorder's capture tick at 1920x1080 and its CPU share over a real
// recording. Prints the figures; run it through `make bench` (a private display).
//
//   grab       one frame of the whole display through the recorder's frame source
//   compare    the 8x6 grid comparison of two frames
//   keyframe   drawing the outlined keyframe, PNG encoding and writing it
//   tick       the recorder's own tick (on its thread) without a change, and with a keyframe
//   CPU share  a 30-second recording at the default interval (1000 ms) of a 1920x1080 window
//              whose picture changes every second
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

#include "BenchSupport.h"
#include "core/AtomicFile.h"
#include "core/ScreenCapture.h"
#include "core/StorageManager.h"
#include "platform/DisplayProvider.h"
#include "recording/FrameComparison.h"
#include "recording/KeyframeRenderer.h"
#include "recording/ScreenCaptureFrameSource.h"
#include "recording/ScreenRecorder.h"

namespace {

constexpr int kRuns = 21;
constexpr int kRecordingSeconds = 30;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void print(const char* name, double ms, const char* goal = "") {
  if (ms < 0) {
    std::printf("  %-46s failed\n", name);
  } else {
    std::printf("  %-46s %8.2f ms %s\n", name, ms, goal);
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

}  // namespace

int main(int argc, char** argv) {
  // Fonts for keyframe labels without a window of our own; the platform layer reaches the X
  // server by itself.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
  ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")).constData(), 1);
  QGuiApplication app(argc, argv);
  // The test windows started below are real X clients.
  ::unsetenv("QT_QPA_PLATFORM");

  const auto displays = vm::DisplayProvider::shared()->displays();
  if (displays.empty()) {
    std::fprintf(stderr, "bench_recording: no X display\n");
    return 1;
  }
  const auto& display = displays.front();
  auto desktop = bench::startTestWindow({"--type", "desktop", "--pattern", "gradient", "--geometry",
                                         QStringLiteral("%1x%2+0+0").arg(display.frame.width()).arg(display.frame.height())});
  auto page = bench::startTestWindow({"--title", "Document", "--pattern", "page", "--geometry", "1100x800+60+80"});
  if (!desktop || !page) {
    std::fprintf(stderr, "bench_recording: the test windows did not start\n");
    return 1;
  }

  std::printf("Recording tick at %dx%d, median of %d runs\n", display.pixelSize.width(),
              display.pixelSize.height(), kRuns);
  const vm::RecordingTarget target = vm::RecordingTarget::fullScreen(display.id);
  vm::ScreenCaptureFrameSource source;
  QImage previous, current;
  print("grab (frame source, whole display)", bench::medianMs([&] {
          previous = current;
          current = source.capture(target, false).image;
          return !current.isNull();
        }, kRuns, true));
  QImage changed = current.copy();
  QPainter(&changed).fillRect(0, 0, 240, 180, Qt::black);
  print("compare, no change", bench::medianMs([&] {
          return vm::FrameComparison::diffFrames(previous, current).empty();
        }, kRuns, true));
  print("compare, one cell changed", bench::medianMs([&] {
          return vm::FrameComparison::diffFrames(current, changed).size() == 1;
        }, kRuns, true));
  const QString keyframePath = home.filePath("change-001.png");
  print("keyframe (draw, PNG, write)", bench::medianMs([&] {
          const auto cells = vm::FrameComparison::diffFrames(current, changed);
          return vm::writeFileAtomically(keyframePath,
                                         vm::ScreenCapture::encodePng(vm::KeyframeRenderer::render(changed, cells)));
        }, kRuns, true));

  {
    vm::ScreenRecorder recorder(nullptr, nullptr, vm::ScreenRecorder::Ticks::manual);
    recorder.startRecording(target, 1000, "mcp");
    print("tick without a change (grab + compare)", bench::medianMs([&] {
            recorder.tickNow();
            return true;
          }, kRuns, true), "(goal: under 8 ms)");
    recorder.stopRecording();
  }
  {
    vm::ScreenRecorder recorder(std::make_shared<MovingChangeSource>(), nullptr, vm::ScreenRecorder::Ticks::manual);
    recorder.startRecording(target, 1000, "mcp");
    print("tick with a keyframe (grab, compare, save)", bench::medianMs([&] {
            recorder.tickNow();
            return true;
          }, kRuns, true));
    recorder.stopRecording();
  }

  // A real recording: the recorder ticks by itself while this thread sleeps.
  auto mover = bench::startTestWindow({"--class", "MoverApp", "--title", "Mover", "--color", "#f0f0f0",
                                       "--moving-block", "1000", "--geometry",
                                       QStringLiteral("%1x%2+0+0").arg(display.frame.width()).arg(display.frame.height())});
  if (!mover) {
    std::fprintf(stderr, "bench_recording: the moving window did not start\n");
    return 1;
  }
  vm::ScreenRecorder recorder;
  const double cpuBefore = cpuSeconds();
  recorder.startRecording("MoverApp", 1000, "mcp");
  QThread::sleep(kRecordingSeconds);
  recorder.stopRecording();
  const double cpu = cpuSeconds() - cpuBefore;
  int64_t keyframes = 0;
  for (const auto& entry : recorder.timeline()) keyframes += entry.keyframe ? 1 : 0;
  std::printf("%d-second recording at 1000 ms of a %dx%d window changing every second\n", kRecordingSeconds,
              display.pixelSize.width(), display.pixelSize.height());
  std::printf("  %-46s %8.2f s, %.2f %% of one core (goal: under 2 %%)\n", "CPU time (this process)", cpu,
              cpu / kRecordingSeconds * 100.0);
  std::printf("  %-46s %8lld analysed, %lld with an image\n", "frames", (long long)recorder.frameIndex(),
              (long long)keyframes);

  for (QProcess* process : {desktop.get(), page.get(), mover.get()}) {
    process->terminate();
    process->waitForFinished(3000);
  }
  return 0;
}
