/*
 * Places panels that live outside the window manager: converts their frames to Qt coordinates,
 * captures a still backdrop when nothing composites, and requests keyboard focus for them.
 */
#include "widgets/ScreenPanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "core/Log.h"
#include "platform/CompositorInfo.h"
#include "platform/NativeWindowControl.h"
#include "platform/PlatformError.h"
#include "platform/ScreenGrabber.h"

namespace vm {

QRect ScreenPanel::qtGeometry(const QRectF& frame) {
  QPoint origin;
  if (QScreen* primary = QGuiApplication::primaryScreen()) origin = primary->geometry().topLeft();
  // Rounds outwards so no part of the frame is lost: with the primary screen at (1920, 0), the
  // frame (10.5, 20, 100, 50) becomes (1930, 20, 101, 50).
  return frame.toAlignedRect().translated(origin);
}

QImage ScreenPanel::backdropFor(const PlatformDisplay& display) {
  auto compositor = CompositorInfo::shared();
  if (compositor && compositor->isCompositing()) return {};
  auto grabber = ScreenGrabber::shared();
  if (!grabber) return {};
  try {
    return grabber->captureDisplay(display.id, display.pixelSize, false);
  } catch (const PlatformError& error) {
    Log::line(QStringLiteral("glimmerpad: overlay backdrop capture failed: ") + error.message());
    return {};
  }
}

bool ScreenPanel::takeInputFocus(QWidget* window) {
  QWindow* handle = window->windowHandle();
  // X refuses focus to a window that is not viewable, so after false the caller has to ask again.
  if (!handle || !handle->isExposed()) return false;
  if (auto control = NativeWindowControl::shared()) control->giveKeyboardFocus(window->winId());
  return true;
}

}  // namespace vm
