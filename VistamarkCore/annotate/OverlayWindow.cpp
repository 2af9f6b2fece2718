#include "annotate/OverlayWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "platform/NativeWindowControl.h"
#include "widgets/ScreenPanel.h"

namespace vm {

OverlayWindow::OverlayWindow(const PlatformDisplay& display, QImage backdrop)
    : QWidget(nullptr, ScreenPanel::flags()),
      display_(display),
      backdrop_(std::move(backdrop)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAttribute(Qt::WA_ShowWithoutActivating);
  if (backdrop_.isNull()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  setMouseTracking(true);
  setWindowTitle(QStringLiteral("Glimmerpad Overlay"));
  setGeometry(ScreenPanel::qtGeometry(display_.frame));
}

void OverlayWindow::setBackgroundColor(const QColor& colour) {
  background_ = colour;
  update();
}

void OverlayWindow::setContentView(QWidget* view) {
  contentView_ = view;
  view->setParent(this);
  view->setGeometry(rect());
}

void OverlayWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (contentView_) contentView_->setGeometry(rect());
}

void OverlayWindow::takeKeyboard() {
  raise();
  activateWindow();
  // The canvas, unless the keyboard is already inside it (an open note).
  QWidget* current = focusWidget();
  if (contentView_ && !(current && contentView_->isAncestorOf(current)))
    contentView_->setFocus(Qt::ActiveWindowFocusReason);
  QWindow* handle = windowHandle();
  if (!handle || !handle->isExposed()) {
    keyboardPending_ = true;  // again once it is on the screen (event())
    return;
  }
  if (auto control = NativeWindowControl::shared()) control->giveKeyboardFocus(winId());
}

bool OverlayWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The panel asked for the keyboard before it was on the screen: take it now, once.
  if (keyboardPending_ && event->type() == QEvent::Paint && windowHandle() &&
      windowHandle()->isExposed()) {
    keyboardPending_ = false;
    takeKeyboard();
  }
  return handled;
}

void OverlayWindow::cancelOperation() { Q_EMIT cancelRequested(); }

void OverlayWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancelOperation();
    return;
  }
  QWidget::keyPressEvent(event);
}

void OverlayWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!backdrop_.isNull()) {
    painter.drawImage(QRectF(rect()), backdrop_);
  } else {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
  }
  painter.fillRect(rect(), background_);
}

}  // namespace vm
