#include "widgets/FirstMouseButton.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vm {

FirstMouseButton::FirstMouseButton(QWidget* parent) : QPushButton(parent) {
  // Qt hands a press to the button whether or not its window is active; what must not happen is
  // the click moving the focus (and with it the window activation) to this button.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoDefault(false);
}

void FirstMouseButton::setLook(const Look& look) {
  look_ = look;
  hasLook_ = true;
  setFlat(true);
  update();
}

void FirstMouseButton::paintEvent(QPaintEvent* event) {
  if (!hasLook_) {
    QPushButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = QRectF(rect());
  // The border lies inside the bounds, as a layer border does.
  QPainterPath shape;
  shape.addRoundedRect(bounds, look_.cornerRadius, look_.cornerRadius);
  painter.fillPath(shape, look_.background);
  if (look_.borderWidth > 0 && look_.borderColor.alpha() > 0) {
    const double inset = look_.borderWidth / 2;
    const double radius = std::max(0.0, look_.cornerRadius - inset);
    painter.setPen(QPen(look_.borderColor, look_.borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius, radius);
  }

  if (!icon().isNull()) {
    QSizeF size = iconSize();
    if (look_.scalesIconDown && (size.width() > width() || size.height() > height()))
      size.scale(bounds.size(), Qt::KeepAspectRatio);
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = icon().pixmap(size.toSize(), ratio);
    if (look_.contentTint.isValid()) {
      QPainter tint(&pixmap);
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(pixmap.rect(), look_.contentTint);
    }
    const QRectF target(bounds.center().x() - size.width() / 2,
                        bounds.center().y() - size.height() / 2, size.width(), size.height());
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
  }
  if (!text().isEmpty()) {
    painter.setPen(look_.contentTint.isValid() ? look_.contentTint : palette().buttonText().color());
    painter.drawText(bounds, Qt::AlignCenter, text());
  }
}

}  // namespace vm
