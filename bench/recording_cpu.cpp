// CPU share of a 20-second 1920 x 1080 recording at 30 frames per second with the camera circle
// (a generated lavfi camera in place of a webcam): the app's own recorder loop (ScreenRecorder:
// capture on its schedule, change timeline, MP4 writer) against `ffmpeg -f x11grab -framerate 30
// -c:v libx264` at the same size, bit rate, preset and pixel format on the same display at the same
// moment. ffmpeg does less (no circle, no change timeline). Goal: no more CPU than ffmpeg, and under one core.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>
#include <thread>

#include "MediaBenchSupport.h"
#include "core/StorageManager.h"
#include "platform/DisplayProvider.h"
#include <cstdlib>
#include "platform/fake/FakeCaptureDevices.h"
#include "platform/libav/LibavMediaCapture.h"
#include "recording/ScreenRecorder.h"
#include "recording/media/CameraManager.h"
#include "recording/media/Mp4VideoOutput.h"

namespace {

constexpr int kSeconds = 20;
constexpr int kFps = 30;

double cpuMsOfThisProcess() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts for keyframe labels without a window of our own; the platform layer reaches the X
  // server by itself. A home of its own: the default preferences (video on, 30 fps).
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home;
  bench::useHomeOfItsOwn(home);
  QGuiApplication app(argc, argv);
  const auto displays = vm::DisplayProvider::shared()->displays();
  if (displays.empty()) {
    std::fprintf(stderr, "bench_recording_cpu: no X display\n");
    return 1;
  }
  const vm::PlatformDisplay display = displays.front();
  const QSize size = display.pixelSize;
  const int64_t bitRate = int64_t(size.width()) * size.height() * 2;

  auto devices = std::make_shared<vm::FakeCaptureDevices>();
  devices->cameras = {{"Generated camera", "testsrc2=size=640x480:rate=30", vm::CaptureDevice::Position::front}};
  auto camera = std::make_shared<vm::CameraManager>(
      devices, std::make_shared<vm::LibavMediaCapture>(vm::LibavMediaCapture::InputFormats{"lavfi", "lavfi"}),
      [] { return std::nullopt; });
  camera->start();
  for (int i = 0; i < 200 && camera->latestFrame().isNull(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  QTemporaryDir dir;
  // ffmpeg records the same display at the same moment: both meet the same load.
  const bench::RunningChild ffmpegChild = bench::startChild(
      "ffmpeg", {"-y", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-framerate", QString::number(kFps),
                 "-video_size", QString("%1x%2").arg(size.width()).arg(size.height()), "-i",
                 qEnvironmentVariable("DISPLAY"), "-t", QString::number(kSeconds), "-c:v", "libx264",
                 "-preset", "veryfast", "-b:v", QString::number(bitRate), "-bf", "0", "-g",
                 QString::number(kFps * 2), "-pix_fmt", "yuv420p", "-fps_mode", "passthrough",
                 QDir(dir.path()).filePath("ffmpeg.mp4")});
  const double oursCpuStart = cpuMsOfThisProcess();
  const auto oursStart = std::chrono::steady_clock::now();
  int64_t frames = 0;
  int64_t skipped = 0;
  {
    auto output = std::make_shared<vm::Mp4VideoOutput>(camera, nullptr);
    vm::ScreenRecorder recorder(vm::StorageManager::shared(), nullptr, output);
    recorder.startRecording(vm::RecordingTarget::fullScreen(display.id), 1000, "mcp");
    recorder.setCameraCompositing(true, 0.85, 0.85, 0.1);
    QThread::sleep(kSeconds);
    recorder.stopRecording();
    frames = output->lastResult().frameCount;
    skipped = recorder.skippedTicks();
  }
  const double oursWallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - oursStart).count();
  const double oursCpuMs = cpuMsOfThisProcess() - oursCpuStart;
  camera->stop();
  camera->waitUntilIdle();
  const bench::ChildFigures ffmpeg = bench::finishChild(ffmpegChild);

  std::printf("%d s of %dx%d at %d fps, %.1f Mbit/s, preset veryfast\n", kSeconds, size.width(), size.height(),
              kFps, bitRate / 1e6);
  std::printf("%-44s %10s %10s %8s\n", "recorder", "wall ms", "CPU ms", "cores");
  std::printf("%-44s %10.0f %10.0f %8.2f   (%lld frames, %lld ticks skipped)\n",
              "ScreenRecorder + MP4 writer + camera circle", oursWallMs, oursCpuMs, oursCpuMs / oursWallMs,
              (long long)frames, (long long)skipped);
  std::printf("%-44s %10.0f %10.0f %8.2f\n", ffmpeg.ok ? "ffmpeg -f x11grab" : "ffmpeg -f x11grab (failed)",
              ffmpeg.wallMs, ffmpeg.cpuMs, ffmpeg.wallMs > 0 ? ffmpeg.cpuMs / ffmpeg.wallMs : 0);
  std::printf("alike: the same display at the same moment, %d fps, libx264 veryfast at the same bit rate, yuv420p, "
              "no B-frames, only captured frames (-fps_mode passthrough)\n", kFps);
  std::printf("not alike: the app also paints the camera circle (a generated camera decoded in this process) and "
              "keeps its change timeline; ffmpeg does neither\n");
  int failures = 0;
  const auto goal = [&](const char* what, const QString& figure, const char* target, bool pass) {
    failures += pass ? 0 : 1;
    std::printf("goal: bench_recording_cpu | %s | %s | %s | %s\n", what, qPrintable(figure), target, pass ? "PASS" : "FAIL");
  };
  goal("CPU against ffmpeg's, same display, same moment",
       QString("%1 s vs %2 s").arg(oursCpuMs / 1000, 0, 'f', 1).arg(ffmpeg.cpuMs / 1000, 0, 'f', 1), "<= ffmpeg's",
       ffmpeg.ok && oursCpuMs <= ffmpeg.cpuMs);
  goal("cores used while recording", QString("%1 cores").arg(oursCpuMs / oursWallMs, 0, 'f', 2), "< 1",
       oursCpuMs < oursWallMs);
  goal("frames in the MP4", QString::number(frames),
       qPrintable(QString("%1 +- %2").arg(kSeconds * kFps).arg(kSeconds * kFps / 100)),
       std::llabs(frames - kSeconds * kFps) <= kSeconds * kFps / 100);
  return failures > 0 ? 1 : 0;
}
