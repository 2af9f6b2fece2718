#include "present/PresentCanvasWindow.h"

#include <QBitmap>
#include <QPainter>
#include <QRegion>
#include <QWindow>

#include "core/Log.h"
#include "core/ScreenCapture.h"
#include "platform/CompositorInfo.h"
#include "present/PresentCanvasView.h"

namespace vm {

namespace {

bool compositing() {
  auto info = CompositorInfo::shared();
  return info && info->isCompositing();
}

}  // namespace

PresentCanvasWindow::PresentCanvasWindow(const PlatformDisplay& display,
                                         PresentDrawController& controller)
    : UnmanagedPanel(compositing()),
      display_(display),
      controller_(controller),
      translucent_(testAttribute(Qt::WA_TranslucentBackground)) {
  setWindowTitle(QStringLiteral("Glimmerpad Present Canvas"));
  setGeometry(qtGeometryOf(display_.frame));
  view_ = new PresentCanvasView(display_.frame, controller_, this);
  view_->setGeometry(rect());
}

void PresentCanvasWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setGeometry(rect());
}

void PresentCanvasWindow::setIgnoresMouseEvents(bool ignores) {
  ignoresMouse_ = ignores;
  // The window flag empties the X input region; the attribute keeps Qt from delivering any
  // mouse event that is still on its way.
  setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
  if (QWindow* handle = windowHandle()) handle->setFlag(Qt::WindowTransparentForInput, ignores);
}

void PresentCanvasWindow::setPassThrough(bool passThrough) {
  const bool changed = passThrough != passThrough_ || (!translucent_ && !passThrough && backdrop_.isNull());
  passThrough_ = passThrough;
  if (!translucent_ && changed) {
    if (passThrough) {
      backdrop_ = QImage();
    } else {
      clearMask();
      if (!isVisible()) show();
      // The live screen as it is now, without our own windows.
      try {
        backdrop_ = ScreenCapture::captureDisplayExcludingOwnApp(display_.id).image;
      } catch (...) {
        // A plain dark canvas still draws; only the view of the screen below is missing.
        backdrop_ = QImage();
        Log::line(QStringLiteral("glimmerpad: present canvas backdrop capture failed"));
      }
    }
  }
  redraw();
}

void PresentCanvasWindow::redraw() {
  if (!translucent_ && passThrough_) updateShape();
  update();
  view_->update();
}

void PresentCanvasWindow::updateShape() {
  // The marks as a one-bit mask, a little wider than drawn so antialiased edges show whole.
  QImage alpha(size(), QImage::Format_ARGB32_Premultiplied);
  alpha.fill(Qt::transparent);
  {
    QPainter painter(&alpha);
    painter.setRenderHint(QPainter::Antialiasing);
    view_->paintMarks(painter);
  }
  const QRegion shape(QBitmap::fromImage(alpha.createAlphaMask()));
  if (shape.isEmpty()) {
    // Nothing to show: an empty shape would mean "no shape" (the whole window).
    hide();
    return;
  }
  setMask(shape);
  if (!isVisible()) show();
}

void PresentCanvasWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (translucent_) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
  } else if (!backdrop_.isNull() && !passThrough_) {
    painter.drawImage(QRectF(rect()), backdrop_);
  } else {
    painter.fillRect(rect(), Qt::black);
  }
}

}  // namespace vm
