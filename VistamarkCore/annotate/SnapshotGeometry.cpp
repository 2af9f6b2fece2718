/*
 * Converts global points and rectangles to image pixels and turns a fractional crop size into
 * whole pixels, by plain arithmetic on the arguments.
 */
#include "annotate/SnapshotGeometry.h"

#include <cmath>
#include <limits>

namespace vm {

QPointF SnapshotGeometry::mapPoint(QPointF point, QPointF origin, double scaleX, double scaleY) {
  return QPointF((point.x() - origin.x()) * scaleX, (point.y() - origin.y()) * scaleY);
}

QRectF SnapshotGeometry::mapRect(const QRectF& rect, QPointF origin, double scaleX,
                                 double scaleY) {
  return QRectF(mapPoint(rect.topLeft(), origin, scaleX, scaleY),
                QSizeF(rect.width() * scaleX, rect.height() * scaleY));
}

std::optional<QSize> SnapshotGeometry::cropPixelSize(QSizeF size) {
  const double w = std::round(size.width());
  const double h = std::round(size.height());
  constexpr double kMax = std::numeric_limits<int>::max();
  // A side of 0.4 rounds to 0 and is refused, while 0.5 rounds to 1. The upper limit keeps the
  // casts to int defined.
  if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > kMax || h > kMax)
    return std::nullopt;
  return QSize(int(w), int(h));
}

}  // namespace vm
