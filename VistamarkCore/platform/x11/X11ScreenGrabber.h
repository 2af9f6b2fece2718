/*
 * Declares the X11 side of the ScreenGrabber interface, which takes single pictures of displays
 * and windows and opens streams that yield a sequence of frames.
 */
#pragma once
#include "platform/ScreenGrabber.h"

namespace vm {
// Root-window reads through MIT-SHM, window pixels through XComposite, cursor through XFixes.
class X11ScreenGrabber : public ScreenGrabber {
 public:
  QImage captureDisplay(uint32_t displayId, QSize outputPixels, bool showsCursor) override;
  QImage captureDisplayRect(uint32_t displayId, const QRectF& sourceInPoints, QSize outputPixels,
                            bool showsCursor) override;
  QImage captureWindow(uint32_t windowId, QSize outputPixels, bool showsCursor) override;
  std::unique_ptr<ScreenFrameStream> openWindowStream(uint32_t windowId, bool showsCursor) override;
  std::unique_ptr<ScreenFrameStream> openDisplayStream(uint32_t displayId, std::optional<QRectF> sourceInPoints,
                                                       bool showsCursor) override;
  // No rectangle to report is an empty optional here, whereas the single-picture captures signal
  // failure by throwing PlatformError.
  std::optional<QRectF> windowContentRect(uint32_t windowId) override;
  QImage captureDisplayExcludingPid(uint32_t displayId, QSize outputPixels, int32_t pid) override;
};
}  // namespace vm
