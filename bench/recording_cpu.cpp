// CPU share of a 20-second 1920 x 1080 recording at 30 frames per second with the camera circle
// (a generated lavfi camera in place of a webcam): the app's capture and RecordingVideoWriter
// against `ffmpeg -f x11grab -framerate 30 -c:v libx264` at the same size, bit rate and preset on
// the same display in the same run. ffmpeg does less (no circle, no change timeline).
// Goal: no more CPU than ffmpeg, and under one core.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <thread>

#include "MediaBenchSupport.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "platform/fake/FakeCaptureDevices.h"
#include "platform/libav/LibavMediaCapture.h"
#include "recording/media/CameraManager.h"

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
  QCoreApplication app(argc, argv);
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
  vm::CameraManager camera(devices,
                           std::make_shared<vm::LibavMediaCapture>(vm::LibavMediaCapture::InputFormats{"lavfi", "lavfi"}),
                           [] { return std::nullopt; });
  camera.start();
  for (int i = 0; i < 200 && camera.latestFrame().isNull(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  QTemporaryDir dir;
  auto grabber = vm::ScreenGrabber::shared();
  const double oursCpuStart = cpuMsOfThisProcess();
  const auto oursStart = std::chrono::steady_clock::now();
  int64_t frames = 0;
  {
    vm::RecordingVideoWriter writer(&camera, nullptr);
    writer.setVideoFps(kFps);
    writer.setCameraCompositing(true, 0.85, 0.85, 0.1);
    writer.setCameraBorderColor(QColor(255, 255, 255));
    QImage frame = grabber->captureDisplay(display.id, size, false);
    writer.startVideoWriter(frame.width(), frame.height(), dir.path(), false);
    writer.appendVideoFrame(frame);
    // The capture loop: one tick every 1000 / fps ms.
    auto next = std::chrono::steady_clock::now();
    const auto end = next + std::chrono::seconds(kSeconds);
    while ((next += std::chrono::milliseconds(1000 / kFps)) < end) {
      std::this_thread::sleep_until(next);
      writer.appendVideoFrame(grabber->captureDisplay(display.id, size, false));
    }
    frames = writer.stopVideoWriter().frameCount;
  }
  const double oursWallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - oursStart).count();
  const double oursCpuMs = cpuMsOfThisProcess() - oursCpuStart;
  camera.stop();
  camera.waitUntilIdle();

  const bench::ChildFigures ffmpeg = bench::runChild(
      "ffmpeg", {"-y", "-loglevel", "error", "-f", "x11grab", "-framerate", QString::number(kFps),
                 "-video_size", QString("%1x%2").arg(size.width()).arg(size.height()), "-i",
                 qEnvironmentVariable("DISPLAY"), "-t", QString::number(kSeconds), "-c:v", "libx264",
                 "-preset", "veryfast", "-b:v", QString::number(bitRate), "-bf", "0", "-g",
                 QString::number(kFps * 2), QDir(dir.path()).filePath("ffmpeg.mp4")});

  std::printf("%d s of %dx%d at %d fps, %.1f Mbit/s, preset veryfast\n", kSeconds, size.width(), size.height(),
              kFps, bitRate / 1e6);
  std::printf("%-44s %10s %10s %8s\n", "recorder", "wall ms", "CPU ms", "cores");
  std::printf("%-44s %10.0f %10.0f %8.2f   (%lld frames)\n", "RecordingVideoWriter + camera circle", oursWallMs,
              oursCpuMs, oursCpuMs / oursWallMs, (long long)frames);
  std::printf("%-44s %10.0f %10.0f %8.2f\n", ffmpeg.ok ? "ffmpeg -f x11grab" : "ffmpeg -f x11grab (failed)",
              ffmpeg.wallMs, ffmpeg.cpuMs, ffmpeg.wallMs > 0 ? ffmpeg.cpuMs / ffmpeg.wallMs : 0);
  return 0;
}
