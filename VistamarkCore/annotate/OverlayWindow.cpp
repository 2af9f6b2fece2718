/*
 * Hosts the canvas in a panel laid over one display and paints the layer beneath it. A captured
 * backdrop is drawn first and the background colour blended over it; without one, the colour alone
 * fills the window. The canvas is kept at the window's size and given the keyboard, and an Escape
 * it leaves unhandled ends up here as cancelRequested.
 */
#include "annotate/OverlayWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>


namespace vm {

// The base is initialised before the members, so isNull() is read before the image is moved away.
OverlayWindow::OverlayWindow(const PlatformDisplay& display, QImage backdrop)
    : UnmanagedPanel(backdrop.isNull()), display_(display), backdrop_(std::move(backdrop)) {
  setMouseTracking(true);
  setWindowTitle(QStringLiteral("Glimmerpad Overlay"));
  setGeometry(UnmanagedPanel::qtGeometryOf(display_.frame));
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
  // The canvas, unless the keyboard is already inside it (an open note).
  QWidget* current = focusWidget();
  const bool insideCanvas = contentView_ && current && contentView_->isAncestorOf(current);
  UnmanagedPanel::takeKeyboard(insideCanvas ? nullptr : contentView_);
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
    // Source mode replaces the pixels, alpha included, so repeated paints do not build up a darker
    // tint.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
  }
  painter.fillRect(rect(), background_);
}

}  // namespace vm
