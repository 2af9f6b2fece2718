#pragma once
// The memory part of bench/ocr (`--memory` runs only it): what one recognition costs a fresh
// process, and what it keeps once its engines were let go.
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <optional>

#include "BenchSupport.h"
#include "core/TextRecognizer.h"
#include "platform/AllocatorPolicy.h"
#include "platform/tesseract/TesseractEngines.h"

namespace recognition_memory {

using vm::TextRecognizer;

// What one recognition costs a fresh process in memory, and what it keeps once idle: resident
// memory before any recognition, right after one of `image`, and once its engines were let go
// after the time they are kept while idle (TesseractEngines). Returns the MiB kept after that;
// nothing when the resident memory cannot be read.
inline std::optional<double> measureMemory(const QImage& image, const char* what) {
  // The allocator's settings the app chooses at its start (here for the rest of the run too): what
  // goes back once idle depends on them.
  vm::AllocatorPolicy::keepLargeBuffersInHeap();
  // Resident MiB, all and those that are pages of files (the libraries' code the recognition
  // touched, which the system reads again from its cache when they are needed).
  struct Resident {
    double all;
    double files;
  };
  const auto resident = []() -> std::optional<Resident> {
    const auto all = bench::procStatusKiB(QStringLiteral("/proc/self/status"), "VmRSS");
    const auto files = bench::procStatusKiB(QStringLiteral("/proc/self/status"), "RssFile");
    if (!all || !files) return std::nullopt;
    return Resident{double(*all) / 1024, double(*files) / 1024};
  };
  const std::optional<Resident> freshRead = resident();
  QElapsedTimer timer;
  timer.start();
  TextRecognizer::recognizeJoined(image);
  const double firstMs = timer.nsecsElapsed() / 1e6;
  const size_t engines = vm::TesseractEngines::shared().kept();
  const std::optional<Resident> afterRead = resident();
  QElapsedTimer waited;
  waited.start();
  const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(vm::TesseractEngines::kKeptWhileIdle).count() + 20000;
  while (vm::TesseractEngines::shared().kept() > 0 && waited.elapsed() < bound) QThread::msleep(200);
  const std::optional<Resident> idleRead = resident();
  const double waitedS = waited.elapsed() / 1000.0;
  const bool gone = vm::TesseractEngines::shared().kept() == 0;
  // What the next recognition pays once the engines have gone: they start again.
  timer.restart();
  TextRecognizer::recognizeJoined(image);
  const double againMs = timer.nsecsElapsed() / 1e6;
  if (!freshRead || !afterRead || !idleRead) {
    std::printf("memory, a fresh process: /proc/self/status gives no resident size\n");
    return std::nullopt;
  }
  const Resident fresh = *freshRead, after = *afterRead, idle = *idleRead;
  std::printf("memory, a fresh process: %.0f MiB resident before any recognition; %.0f MiB after one of %s (+%.0f MiB: "
              "%zu engines, one for each thread that read); %.0f MiB after %.0f s without one (+%.1f MiB kept, "
              "%.1f MiB of it pages of files)\n",
              fresh.all, after.all, what, after.all - fresh.all, engines, idle.all, waitedS, idle.all - fresh.all,
              idle.files - fresh.files);
  std::printf("  that recognition took %.0f ms, its engines started; the next, %s, %.0f ms\n", firstMs,
              gone ? "once they had gone" : "with them still kept", againMs);
  return idle.all - fresh.all;
}

}  // namespace recognition_memory
