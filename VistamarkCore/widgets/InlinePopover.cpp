#include "widgets/InlinePopover.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vm {

InlinePopover::InlinePopover(QWidget* host, QSize size) : QWidget(host), host_(host) {
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(size);
  hide();
}

InlinePopover::~InlinePopover() {
  if (watching_ && qApp) qApp->removeEventFilter(this);
}

void InlinePopover::showAt(QPointF point) {
  const QPoint p = point.toPoint();
  const int hostWidth = host_ ? host_->width() : width();
  const int hostHeight = host_ ? host_->height() : height();
  const int x = std::clamp(p.x() - width() / 2, 0, std::max(0, hostWidth - width()));
  int y = p.y() + kArrowGap;
  if (y + height() > hostHeight) y = std::max(0, p.y() - kArrowGap - height());
  move(x, y);
  raise();
  show();
  if (!watching_) {
    qApp->installEventFilter(this);
    watching_ = true;
  }
  if (QWidget* field = editor()) field->setFocus(Qt::PopupFocusReason);
  didShow();
}

bool InlinePopover::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (!closed_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets: the same press reaches the Qt window first and its widget afterwards.
    if (widget && widget != this && !isAncestorOf(widget)) close();
  }
  return false;  // the press goes on either way
}

void InlinePopover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (closed_) return;
  closed_ = true;
  if (watching_) {
    qApp->removeEventFilter(this);
    watching_ = false;
  }
  commit();
  // Straight back to the canvas, so the next key is the canvas's.
  if (host_ && host_->isVisible()) host_->setFocus(Qt::OtherFocusReason);
  if (onClose) onClose();
}

void InlinePopover::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    event->accept();
    return;
  }
  // Keys the editor left alone stop here: they are not the canvas's while the popover is open.
  event->accept();
}

bool InlinePopover::focusNextPrevChild(bool) { return true; }

void InlinePopover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.fillPath(shape, QColor(36, 36, 38, 245));
  painter.setPen(QPen(QColor(255, 255, 255, 50), 1));
  painter.drawPath(shape);
}

}  // namespace vm
