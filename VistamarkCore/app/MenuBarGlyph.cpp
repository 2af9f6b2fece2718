#include "app/MenuBarGlyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace vm {
namespace {

constexpr qreal kGrid = 96.0;
// Where the pin sits on the 96-pixel grid, halo included.
const QRectF kPinBounds(15, 10, 70, 70);
constexpr qreal kStroke = 8.0;
constexpr qreal kHalo = 4.0;  // on each side of the stroke

const QColor kInk(0x1c, 0x1c, 0x1e);
const QColor kHaloColor(255, 255, 255, 220);
const QColor kRecordRed(0xff, 0x3b, 0x30);

// An upright pin around the origin: head on top, point at the bottom.
QPainterPath uprightPinOutline() {
  QPainterPath path;
  path.moveTo(-15, -46);  // head cap
  path.lineTo(15, -46);
  path.lineTo(15, -38);
  path.lineTo(9, -38);    // body
  path.lineTo(9, -12);
  path.lineTo(22, 4);     // flared collar
  path.lineTo(-22, 4);
  path.lineTo(-9, -12);
  path.lineTo(-9, -38);
  path.lineTo(-15, -38);
  path.closeSubpath();
  return path;
}

QPainterPath uprightPinNeedle() {
  QPainterPath path;
  path.moveTo(0, 4);
  path.lineTo(0, 46);
  return path;
}

// Tilted 45 degrees (head to the upper right) and fitted into kPinBounds with the halo.
QTransform pinPlacement() {
  QTransform tilt;
  tilt.rotate(45);
  QPainterPath whole = uprightPinOutline();
  whole.addPath(uprightPinNeedle());
  QRectF tilted = tilt.map(whole).boundingRect();
  const qreal margin = kStroke / 2 + kHalo;
  QRectF inner = kPinBounds.adjusted(margin, margin, -margin, -margin);
  qreal scale = std::min(inner.width() / tilted.width(), inner.height() / tilted.height());
  QTransform fit;
  fit.translate(inner.center().x(), inner.center().y());
  fit.scale(scale, scale);
  fit.translate(-tilted.center().x(), -tilted.center().y());
  return tilt * fit;
}

QImage blankSquare(int pixelSize) {
  QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QIcon iconFrom(QImage (*render)(int)) {
  QIcon icon;
  for (int size : {16, 18, 22, 24, 32, 36, 44, 48, 64, 96}) icon.addPixmap(QPixmap::fromImage(render(size)));
  return icon;
}

}  // namespace

QImage MenuBarGlyph::renderPin(int pixelSize) {
  QImage image = blankSquare(pixelSize);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(pixelSize / kGrid, pixelSize / kGrid);
  const QTransform place = pinPlacement();
  QPainterPath outline = place.map(uprightPinOutline());
  QPainterPath needle = place.map(uprightPinNeedle());
  // Light halo first, dark ink on top: dark panels see the halo, light panels the ink.
  for (auto [color, width] : {std::pair{kHaloColor, kStroke + 2 * kHalo}, std::pair{kInk, kStroke}}) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.drawPath(needle);
  }
  return image;
}

QImage MenuBarGlyph::renderRecording(int pixelSize) {
  QImage image = blankSquare(pixelSize);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(pixelSize / kGrid, pixelSize / kGrid);
  const QPointF centre(48, 48);
  // A filled red dot inside a red ring, both edged by a thin halo for dark and light panels.
  painter.setPen(QPen(kHaloColor, 4));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, 40, 40);
  painter.setPen(QPen(kRecordRed, 8));
  painter.drawEllipse(centre, 34, 34);
  painter.setPen(QPen(kHaloColor, 3));
  painter.setBrush(kRecordRed);
  painter.drawEllipse(centre, 20, 20);
  return image;
}

const QIcon& MenuBarGlyph::pin() {
  static const QIcon icon = iconFrom(&MenuBarGlyph::renderPin);
  return icon;
}

const QIcon& MenuBarGlyph::recording() {
  static const QIcon icon = iconFrom(&MenuBarGlyph::renderRecording);
  return icon;
}

}  // namespace vm
