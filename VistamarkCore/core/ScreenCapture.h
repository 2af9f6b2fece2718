#pragma once
// Still pictures of the screen: one window, one display, one display without this process's
// windows, or a rectangle of the desktop. Each comes back as an image with the size it shows in
// points and its pixels per point; PNG bytes are made only where bytes leave the process (a file,
// an agent's reply, the clipboard's PNG flavour), once each. Calls block while the X server
// answers; callers on the main thread run them through QtConcurrent and await the result.
// Failures throw VistamarkError, or PlatformError with the machine's own text.
#include <QByteArray>
#include <QImage>
#include <QRectF>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/VistamarkError.h"
#include "platform/ScreenFrameStream.h"

namespace vm {

struct CapturedImage {
  QImage image;
  int64_t width = 0;   // what the picture shows, in points (a window: its frame, truncated)
  int64_t height = 0;
  int scale = 1;       // pixels per point the capture was taken at
};

class ScreenCapture {
 public:
  // Looks the window up in one listing of the on-screen windows.
  static CapturedImage captureWindow(int64_t windowId, bool showsCursor);
  // A window whose frame (global points) the caller has just listed: nothing is listed again.
  static CapturedImage captureWindow(int64_t windowId, const QRectF& frame, bool showsCursor);
  // The window looked up once, as captureWindow does (with its errors), then captured frame after
  // frame (a recording): each frame is the image captureWindow would give, for less work.
  static std::unique_ptr<ScreenFrameStream> openWindowStream(int64_t windowId, bool showsCursor);
  static CapturedImage captureDisplay(uint32_t displayId, bool showsCursor);
  // A display, then a rectangle of the desktop, captured frame after frame (a recording): each
  // frame is the image captureDisplay or captureRegion would give, for less work. Opening
  // throws as those do.
  static std::unique_ptr<ScreenFrameStream> openDisplayStream(uint32_t displayId, bool showsCursor);
  static std::unique_ptr<ScreenFrameStream> openRegionStream(int64_t x, int64_t y, int64_t width, int64_t height,
                                                             bool showsCursor);
  static CapturedImage captureDisplayExcludingOwnApp(uint32_t displayId);
  static CapturedImage captureRegion(int64_t x, int64_t y, int64_t width, int64_t height,
                                     bool showsCursor);
  // The image reduced so that its longer side is at most `maxDimension`; never enlarged, and
  // the image itself (no copy) when it is small enough.
  static QImage resizeForLLM(const QImage& image, int64_t maxDimension);

  // PNG encoding used for every capture: fast settings (agents re-encode anyway). Throws
  // captureEncodingFailed when the image cannot be encoded.
  static QByteArray encodePng(const QImage& image);
  // Integer scale factor of the display holding the rectangle's centre; the largest among the
  // displays when none does.
  static int displayScaleFactor(const QRectF& rectInPoints);
  // Largest pixel size a capture may have in either direction.
  static constexpr int64_t kMaxPixelDimension = 16384;
};

// Runs `operation` against a timer of `seconds`. Returns its result when it finishes in time;
// otherwise throws permissionDenied once the operation has ended (it cannot be abandoned midway,
// so it runs on the calling thread and is judged when it returns).
template <typename T>
T withThrowingTimeout(double seconds, std::function<T()> operation) {
  const auto started = std::chrono::steady_clock::now();
  const auto limit = std::chrono::duration<double>(seconds < 0 ? 0 : seconds);
  const auto late = [&] { return std::chrono::steady_clock::now() - started > limit; };
  std::optional<T> result;
  try {
    result.emplace(operation());
  } catch (...) {
    if (late()) throw VistamarkError::permissionDenied();
    throw;
  }
  if (late()) throw VistamarkError::permissionDenied();
  return std::move(*result);
}

}  // namespace vm
