#include "widgets/UnmanagedPanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "platform/NativeWindowControl.h"

namespace vm {

UnmanagedPanel::UnmanagedPanel(bool translucent, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::Tool) {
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

bool UnmanagedPanel::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (keyboardPending_ && event->type() == QEvent::Paint && windowHandle() &&
      windowHandle()->isExposed()) {
    keyboardPending_ = false;
    takeKeyboard(pendingFocus_);
  }
  return handled;
}

}  // namespace vm
