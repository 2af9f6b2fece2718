// Submit of annotate mode, from Return to the manifest written: three regions on one 1920x1080
// display, text recognition off, delivered to the clipboard. The submit runs as the overlay's
// Return runs it (without an overlay to hide, so the hide step is only its fixed settle pause),
// with the real X11 capture, drawing, encoding and file writes. Prints the median, where the time
// goes and the goal: the result on the clipboard and the session written within 600 ms of Return,
// 300 ms of it the fixed pause for the overlay to leave the screen and at most as long again for
// the work, what a person waits for before pasting; run it through `make bench` (a private
// display).
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>

#include "annotate/DisplayRendering.h"
#include "annotate/DisplaySnapshotWriter.h"
#include "annotate/MarkerManager.h"
#include "annotate/SnapshotSubmitter.h"
#include "core/MarkupFonts.h"
#include "core/PngEncoder.h"
#include "core/ScreenCapture.h"
#include "core/Preferences.h"
#include "core/StorageManager.h"
#include "platform/DisplayProvider.h"

namespace {

constexpr int kRuns = 11;
// The pause a submit leaves the window manager to take the hidden overlay off the screen.
constexpr double kHideSettleMs = 300;
// Return to manifest written, at the median.
constexpr double kGoalMs = 600;

double medianMs(const std::function<bool()>& run) { return bench::medianMs(run, kRuns, true); }

const QRectF kRegions[] = {{100, 120, 500, 300}, {800, 200, 640, 400}, {300, 650, 900, 280}};

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  QApplication app(argc, argv);
  const auto displays = vm::DisplayProvider::shared()->displays();
  if (displays.empty()) {
    std::fprintf(stderr, "bench_submit: needs an X display (make bench)\n");
    return 1;
  }
  const auto& display = displays.front();
  auto window = bench::startTestWindow({"--title", "Bench Document", "--class", "BenchDoc",
                                        "--pattern", "page", "--geometry", "1920x1080+0+0"});
  if (!window) {
    std::fprintf(stderr, "bench_submit: the test window did not start\n");
    return 1;
  }

  vm::MarkerManager manager(vm::StorageManager::shared(), vm::Preferences::shared());
  std::optional<vm::SubmitResult> last;
  const double submitMs = medianMs([&] {
    manager.setOverlayActive(true);
    for (size_t i = 0; i < std::size(kRegions); ++i)
      manager.addMarker(kRegions[i], QStringLiteral("region %1").arg(i + 1));
    last = QCoro::waitFor(manager.submitter().submit());
    manager.submitter().clearSubmittedPass();
    return last && last->allMarkers.size() == 3 &&
           QFile::exists(QDir(vm::StorageManager::shared().sessionDir(last->sessionId)).filePath("SESSION.md"));
  });

  // The display step on its own, and its parts.
  vm::MarkupFonts::ensureLoaded();
  vm::DisplaySnapshotWriter::Job job;
  job.displayId = display.id;
  job.displayBounds = display.frame;
  if (last) job.markers = last->allMarkers;
  job.sessionDir = home.filePath("display-step");
  QDir().mkpath(job.sessionDir);
  const double displayStepMs = medianMs([&] { return bool(vm::DisplaySnapshotWriter::write(job).capture); });
  vm::CapturedImage capture;
  const double grabMs = medianMs([&] {
    capture = vm::ScreenCapture::captureDisplay(display.id, false);
    return !capture.image.isNull();
  });
  vm::DisplayRendering::Result rendered;
  const double drawMs = medianMs([&] {
    rendered = vm::DisplayRendering::renderAnnotationsOnDisplay(
        capture.image, display.frame, job.markers, {}, capture.scale, capture.scale, {});
    return !rendered.image.isNull();
  });
  QByteArray png;
  const double encodeMs = medianMs([&] {
    png = vm::encodePngFast(rendered.image);
    return !png.isEmpty();
  });

  std::printf("Submit of three regions on one %dx%d display, text recognition off, median of %d runs\n",
              display.pixelSize.width(), display.pixelSize.height(), kRuns);
  bench::printLoad();
  std::printf("  %-52s %8.1f ms\n", "Return to manifest written", submitMs);
  std::printf("  %-52s %8.1f ms\n", "  of which the fixed pause for the overlay to go", kHideSettleMs);
  std::printf("  %-52s %8.1f ms\n", "  the rest", submitMs - kHideSettleMs);
  std::printf("  %-52s %8.1f ms\n", "display step (capture, draw, crops, encode, write)", displayStepMs);
  std::printf("  %-52s %8.1f ms\n", "  grab the display", grabMs);
  std::printf("  %-52s %8.1f ms\n", "  draw the regions in", drawMs);
  std::printf("  %-52s %8.1f ms  %lld KiB\n", "  encode the annotated display image", encodeMs,
              (long long)png.size() / 1024);
  bench::Goals goals("bench_submit");
  bench::checkRead(goals, "three regions on one 1920x1080 display, Return to manifest written",
                   submitMs > 0 ? std::optional<double>(submitMs) : std::nullopt, "%.1f ms",
                   bench::format("<= %.0f ms (300 ms of it the overlay's pause)", kGoalMs),
                   [](double ms) { return ms <= kGoalMs; });
  window->terminate();
  window->waitForFinished(3000);
  return goals.exitStatus();
}
