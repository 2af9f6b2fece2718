/*
 * Paints the palette's icons with vector strokes onto transparent pixmaps. One helper prepares the
 * pixmap and a default pen and then calls a drawing function, which works in the icon's own units
 * and may replace pen or brush. Symbols are chosen by name, falling back to the toast icons and
 * then to a question mark.
 */
#include "core/MarkupToolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

#include "core/MarkupFonts.h"
#include "core/ToastIcon.h"

namespace vm {
namespace {

// Icons are drawn at twice their size so they stay sharp on scaled screens.
constexpr qreal kRatio = 2;

// Runs `paint` on a square of `side` units. For side 20 the pixmap has 40 x 40 pixels, and the
// device pixel ratio set before painting scales the coordinates, so drawing code still works from
// 0 to 20.
QIcon paintedIcon(int side, const std::function<void(QPainter&)>& paint) {
  QPixmap pixmap(int(side * kRatio), int(side * kRatio));
  pixmap.setDevicePixelRatio(kRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  paint(painter);
  // Ends painting before the pixmap is copied into the icon, as a pixmap should not be copied
  // while a painter is active on it.
  painter.end();
  return QIcon(pixmap);
}

// Coordinates are fixed for a 20-unit square, so a change of kSymbolSize needs new ones here.
// Outlines use the pen and empty brush set by paintedIcon; only the filled shapes set a brush.
void drawSymbol(QPainter& p, const QString& name) {
  if (name == QLatin1String("cursorarrow")) {
    QPainterPath pointer;
    pointer.moveTo(6, 3);
    pointer.lineTo(6, 16);
    pointer.lineTo(9.2, 12.8);
    pointer.lineTo(11.6, 17.5);
    pointer.lineTo(13.6, 16.5);
    pointer.lineTo(11.3, 11.9);
    pointer.lineTo(15.5, 11.9);
    pointer.closeSubpath();
    p.setBrush(Qt::black);
    p.drawPath(pointer);
  } else if (name == QLatin1String("crop")) {
    p.drawPolyline(QPolygonF({{6, 2.5}, {6, 14}, {17.5, 14}}));
    p.drawPolyline(QPolygonF({{2.5, 6}, {14, 6}, {14, 17.5}}));
  } else if (name == QLatin1String("arrow.up.right")) {
    p.drawLine(QPointF(4.5, 15.5), QPointF(15.5, 4.5));
    p.drawPolyline(QPolygonF({{7.5, 4.5}, {15.5, 4.5}, {15.5, 12.5}}));
  } else if (name == QLatin1String("rectangle")) {
    p.drawRoundedRect(QRectF(2.5, 5, 15, 10), 2, 2);
  } else if (name == QLatin1String("circle")) {
    p.drawEllipse(QRectF(3, 3, 14, 14));
  } else if (name == QLatin1String("rectangle.fill")) {
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(2.5, 5, 15, 10), 2, 2);
  } else if (name == QLatin1String("textformat")) {
    MarkupFonts::setFont(p, 13, QFont::Bold);
    p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("Aa"));
  } else if (ToastIcon::exists(name)) {
    ToastIcon::paint(p, QRectF(1, 1, 18, 18), name, Qt::black, Qt::transparent);
  } else {
    MarkupFonts::setFont(p, 15, QFont::Bold);
    p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
  }
}

}  // namespace

QIcon MarkupToolIcon::symbol(const QString& name) {
  return paintedIcon(kSymbolSize, [&](QPainter& p) { drawSymbol(p, name); });
}

QIcon MarkupToolIcon::strokeLine(double lineWidth) {
  return paintedIcon(24, [&](QPainter& p) {
    // Replaces the default 1.6 pen, so the line shows the requested width.
    p.setPen(QPen(Qt::black, lineWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 12), QPointF(20, 12));
  });
}

}  // namespace vm
