// Cost of the screen recorder's capture tick at 1920x1080 and its CPU share over real
// recordings. Prints the figures; run it through `make bench` (a private display).
//
//   per step   wall time (median) and CPU time (all threads, mean) of the grab, the grid
//              comparison and a keyframe (drawing, PNG, file)
//   tick       the recorder's own tick, on its thread, without a change and with a keyframe
//   CPU share  30-second recordings at the default interval (1000 ms) of a 1920x1080 window
//              that changes every second: a block that moves to a new cell each time (a
//              keyframe every second), and a block that blinks in one place (coalesced)
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/resource.h>

#include "BenchSupport.h"
#include "core/AtomicFile.h"
#include "core/PngEncoder.h"
#include "core/StorageManager.h"
#include "core/WindowDiscovery.h"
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
  vm::ScreenRecorder recorder;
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
  const int width = display.pixelSize.width(), height = display.pixelSize.height();
  auto desktop = fullScreenWindow(display, {"--type", "desktop", "--pattern", "gradient"});
  auto page = bench::startTestWindow({"--title", "Document", "--pattern", "page", "--geometry", "1100x800+60+80"});
  if (!desktop || !page) {
    std::fprintf(stderr, "bench_recording: the test windows did not start\n");
    return 1;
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

  std::printf("%d-second recordings at the default interval (1000 ms)\n", kRecordingSeconds);
  auto mover = fullScreenWindow(display, {"--class", "MoverApp", "--color", "#f0f0f0", "--moving-block", "1000"});
  if (!mover) return 1;
  recordFor30Seconds("a block moving to a new cell every second", "MoverApp", width, height);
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
