#pragma once
// Still pictures of the screen as PNG bytes: one window, one display, one display without this
// process's windows, or a rectangle of the desktop. Calls block while the X server answers;
// callers on the main thread run them through QtConcurrent and await the result.
// Failures throw VistamarkError, or PlatformError with the machine's own text.
#include <QByteArray>
#include <QImage>
#include <QRectF>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>

#include "core/VistamarkError.h"

namespace vm {

struct WindowCaptureResult {
  QByteArray png;
  int64_t width = 0;   // the window's frame width in points (not the image's pixel width)
  int64_t height = 0;
};

class ScreenCapture {
 public:
  static WindowCaptureResult captureWindow(int64_t windowId, bool showsCursor);
  static QByteArray captureDisplay(uint32_t displayId, bool showsCursor);
  static QByteArray captureDisplayExcludingOwnApp(uint32_t displayId);
  static QByteArray captureRegion(int64_t x, int64_t y, int64_t width, int64_t height,
                                  bool showsCursor);
  // Reduces a PNG so that its longer side is at most `maxDimension`; never enlarges, and returns
  // the input unchanged when it is small enough or cannot be decoded.
  static QByteArray resizeForLLM(const QByteArray& png, int64_t maxDimension);

  // PNG encoding used for every capture: fast settings (agents re-encode anyway).
  static QByteArray encodePng(const QImage& image);
  // Integer scale factor of the display holding the rectangle's centre; 2 when none does.
  static int displayScaleFactor(const QRectF& rectInPoints);
  // Largest pixel size a capture may have in either direction.
  static constexpr int64_t kMaxPixelDimension = 16384;
};

// Runs `operation` against a timer of `seconds`. Returns its result when it finishes first;
// otherwise throws permissionDenied once the operation has ended (it cannot be abandoned midway).
template <typename T>
T withThrowingTimeout(double seconds, std::function<T()> operation) {
  std::packaged_task<T()> task(std::move(operation));
  std::future<T> result = task.get_future();
  std::thread worker(std::move(task));
  auto limit = std::chrono::duration<double>(seconds < 0 ? 0 : seconds);
  bool finished = result.wait_for(limit) == std::future_status::ready;
  worker.join();
  if (!finished) throw VistamarkError::permissionDenied();
  return result.get();
}

}  // namespace vm
