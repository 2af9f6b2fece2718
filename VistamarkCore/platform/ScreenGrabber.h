#pragma once
// Still pixels of the screen. Images are QImage (format ARGB32 or RGB32), usable on any thread.
// Failures throw PlatformError with the machine's own text.
#include <QImage>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ScreenFrameStream.h"

namespace vm {

class ScreenGrabber {
 public:
  virtual ~ScreenGrabber() = default;
  // A whole display at `outputPixels` (normally its native pixel size).
  virtual QImage captureDisplay(uint32_t displayId, QSize outputPixels, bool showsCursor) = 0;
  // `sourceInPoints` is relative to the display's origin; parts on other displays are taken from
  // them, pixels outside every display are black.
  virtual QImage captureDisplayRect(uint32_t displayId, const QRectF& sourceInPoints,
                                    QSize outputPixels, bool showsCursor) = 0;
  // One window's own pixels, also where other windows cover it, scaled to `outputPixels`.
  virtual QImage captureWindow(uint32_t windowId, QSize outputPixels, bool showsCursor) = 0;
  // The same window captured frame after frame at its own pixel size, for less work per frame
  // than captureWindow; none when this backend has no faster way (the caller then captures
  // frame by frame). The stream's frames throw as captureWindow does.
  virtual std::unique_ptr<ScreenFrameStream> openWindowStream(uint32_t windowId, bool showsCursor) {
    (void)windowId;
    (void)showsCursor;
    return nullptr;
  }
  // A display, or `sourceInPoints` of it (relative to its origin), captured frame after frame at
  // its own pixel size; none when this backend has no faster way than one capture per frame.
  virtual std::unique_ptr<ScreenFrameStream> openDisplayStream(uint32_t displayId,
                                                               std::optional<QRectF> sourceInPoints,
                                                               bool showsCursor) {
    (void)displayId;
    (void)sourceInPoints;
    (void)showsCursor;
    return nullptr;
  }
  // The window's content rectangle in points (its size alone matters); nothing if unknown.
  virtual std::optional<QRectF> windowContentRect(uint32_t windowId) = 0;
  // A display with every window of process `pid` left out; never with the cursor.
  virtual QImage captureDisplayExcludingPid(uint32_t displayId, QSize outputPixels,
                                            int32_t pid) = 0;

  static std::shared_ptr<ScreenGrabber> shared();
  static void setShared(std::shared_ptr<ScreenGrabber> grabber);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<ScreenGrabber>()> factory);
};

}  // namespace vm
