#include "widgets/UnmanagedPanel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "core/Log.h"
#include "platform/CompositorInfo.h"
#include "platform/NativeWindowControl.h"
#include "platform/PlatformError.h"
#include "platform/ScreenGrabber.h"

namespace vm {

UnmanagedPanel::UnmanagedPanel(bool translucent, Qt::WindowFlags extraFlags, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                          Qt::Tool | extraFlags) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAttribute(Qt::WA_ShowWithoutActivating);
  if (translucent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
  }
}

QRect UnmanagedPanel::qtGeometryOf(const QRectF& globalFrame) {
  QPoint origin;
  if (QScreen* primary = QGuiApplication::primaryScreen()) origin = primary->geometry().topLeft();
  return globalFrame.toAlignedRect().translated(origin);
}

QImage UnmanagedPanel::backdropFor(const PlatformDisplay& display) {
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

void UnmanagedPanel::takeKeyboard(QWidget* focusWidget) {
  raise();
  activateWindow();
  if (focusWidget) focusWidget->setFocus(Qt::ActiveWindowFocusReason);
  QWindow* handle = windowHandle();
  if (!handle || !handle->isExposed()) {
    pendingFocus_ = focusWidget;
    keyboardPending_ = true;  // again once it is on the screen (event())
    return;
  }
  if (auto control = NativeWindowControl::shared()) control->giveKeyboardFocus(winId());
}

void UnmanagedPanel::raiseFrontPanels() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* panel = qobject_cast<UnmanagedPanel*>(widget);
    if (panel && panel->layer_ == Layer::front && panel->isVisible()) panel->raise();
  }
}

bool UnmanagedPanel::event(QEvent* event) {
  if (layer_ == Layer::shade && (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange)) {
    // The window is mapped or restacked only after these events are delivered: raise the
    // front panels once that request has gone out.
    QTimer::singleShot(0, qApp, [] { raiseFrontPanels(); });
    return QWidget::event(event);
  }
  // Nothing of the panel is read after any other event: a deferred delete ends it inside.
  if (event->type() != QEvent::Paint) return QWidget::event(event);
  const bool handled = QWidget::event(event);
  // The panel asked for the keyboard before it was on the screen: take it now, once.
  if (keyboardPending_ && windowHandle() && windowHandle()->isExposed()) {
    keyboardPending_ = false;
    // A field that took the keyboard inside the asked-for widget meanwhile (a note opened by
    // the first drag) keeps it: only the window server's focus is taken now.
    QWidget* current = focusWidget();
    const bool inside = pendingFocus_ && current && current != pendingFocus_ && pendingFocus_->isAncestorOf(current);
    takeKeyboard(inside ? nullptr : pendingFocus_.data());
  }
  return handled;
}

}  // namespace vm
