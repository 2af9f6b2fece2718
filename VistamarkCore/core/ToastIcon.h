#pragma once
// The small symbols toasts and the set-up wizard's drawings show, drawn with QPainter. Callers name
// them with the symbol names the rest of the system uses ("checkmark.circle.fill", "pin.fill", ...).
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace vm {

class ToastIcon {
 public:
  static bool exists(const QString& name);
  static QStringList names();
  // Draws the icon filling `box` (square) in `colour`; shapes cut out of filled parts take
  // `cutout`, the colour below the icon. `weight` scales the line widths (1 regular, more for
  // the bold symbols that sit beside bold text).
  static void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& colour,
                    const QColor& cutout, double weight = 1.0);
};

}  // namespace vm
