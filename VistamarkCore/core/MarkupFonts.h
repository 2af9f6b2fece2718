#pragma once
// The one typeface of markup text, labels and baked images: DejaVu Sans from fonts-dejavu-core,
// loaded by file and sized in pixels, so that text metrics (and the hit tests built on them) are
// the same on every machine and every screen resolution. Hinting is off for the same reason.
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QSizeF>
#include <QString>

namespace vm {

class MarkupFonts {
 public:
  MarkupFonts() = delete;
  // Registers the regular and bold faces once. Needs a QGuiApplication; every other function
  // calls it, so callers need not. Without the files the default sans-serif is used and one log
  // line says so.
  static void ensureLoaded();
  static QString family();

  // A font of `pixelSize` pixels, the same size on a widget, an image or a screen of any DPI.
  // The font engine works in whole pixels: fractional sizes are rounded (22.5 gives 23).
  static QFont font(qreal pixelSize, QFont::Weight weight);
  static void setFont(QPainter& painter, qreal pixelSize, QFont::Weight weight);
  // Metrics at `pixelSize` pixels.
  static QFontMetricsF metrics(qreal pixelSize, QFont::Weight weight);
  // Size of `text` (line breaks make lines) as laid out by drawText: advance width of the widest
  // line, line height times the number of lines.
  static QSizeF textSize(const QString& text, qreal pixelSize, QFont::Weight weight);
  // Draws `text` with its top-left corner at `topLeft`, in the painter's current font and pen.
  static void drawText(QPainter& painter, QPointF topLeft, const QString& text);
};

}  // namespace vm
