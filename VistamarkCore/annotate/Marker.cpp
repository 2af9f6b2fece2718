/*
 * Answers where a point falls on a region, at a corner or along its edge, and works out the
 * rectangle that results from dragging a corner. All of it is plain geometry in the region's own
 * coordinates and changes no marker.
 */
#include "annotate/Marker.h"

#include <cmath>

#include "platform/Geometry.h"

namespace vm {

std::array<Marker::CornerHandle, 4> Marker::cornerHandles() const {
  // QRectF's right and bottom are exactly x plus width and y plus height, without the minus one of
  // QRect.
  return {{{Annotation::Handle::topLeft, QPointF(rect.left(), rect.top())},
           {Annotation::Handle::topRight, QPointF(rect.right(), rect.top())},
           {Annotation::Handle::bottomLeft, QPointF(rect.left(), rect.bottom())},
           {Annotation::Handle::bottomRight, QPointF(rect.right(), rect.bottom())}}};
}

std::optional<Annotation::Handle> Marker::cornerHandle(QPointF point, double tolerance) const {
  std::optional<Annotation::Handle> best;
  double bestDistance = 0;
  for (const auto& [handle, corner] : cornerHandles()) {
    double d = std::hypot(point.x() - corner.x(), point.y() - corner.y());
    // A corner at exactly `tolerance` still counts. On a small region several corners can be in
    // reach, and the nearest wins.
    if (d > tolerance) continue;
    if (!best || d < bestDistance) {
      best = handle;
      bestDistance = d;
    }
  }
  return best;
}

bool Marker::isOnBorder(QPointF point, double tolerance) const {
  QRectF outer = rect.adjusted(-tolerance, -tolerance, tolerance, tolerance);
  QRectF inner = rect.adjusted(tolerance, tolerance, -tolerance, -tolerance);
  // A region too small for a hollow middle is all border: 10 by 10 with tolerance 6 leaves an
  // inner width of -2.
  bool innerEmpty = inner.width() <= 0 || inner.height() <= 0;
  return rectContains(outer, point) && (innerEmpty || !rectContains(inner, point));
}

QRectF Marker::reshapedRect(const QRectF& rect, Annotation::Handle handle, QPointF point) {
  QPointF anchor;
  switch (handle) {
    case Annotation::Handle::topLeft:
      anchor = QPointF(rect.right(), rect.bottom());
      break;
    case Annotation::Handle::topRight:
      anchor = QPointF(rect.left(), rect.bottom());
      break;
    case Annotation::Handle::bottomLeft:
      anchor = QPointF(rect.right(), rect.top());
      break;
    // Stands for bottomRight, and for any handle that is not a corner.
    default:
      anchor = QPointF(rect.left(), rect.top());
      break;
  }
  return rectFromPoints(anchor, point);
}

}  // namespace vm
