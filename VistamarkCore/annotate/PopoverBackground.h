#pragma once
// The dark rounded plate behind both overlay popovers. Square corners where the window cannot be
// translucent (no compositor), so no light corners show.
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "platform/CompositorInfo.h"

namespace vm {

// Sets up a popover window: deleted on close, fixed size, and translucent only where a compositor
// can show rounded corners.
inline void preparePopoverWindow(QWidget& widget, QSize size) {
  widget.setAttribute(Qt::WA_DeleteOnClose);
  widget.setFixedSize(size);
  auto compositor = CompositorInfo::shared();
  if (compositor && compositor->isCompositing()) widget.setAttribute(Qt::WA_TranslucentBackground);
}

inline void paintPopoverBackground(QWidget& widget) {
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = widget.testAttribute(Qt::WA_TranslucentBackground) ? 10 : 0;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter.fillPath(shape, QColor(36, 36, 38, 245));
  painter.setPen(QPen(QColor(255, 255, 255, 50), 1));
  painter.drawPath(shape);
}

}  // namespace vm
