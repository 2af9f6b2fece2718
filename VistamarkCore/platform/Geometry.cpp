/*
 * Rectangle arithmetic on plain values, with no state kept between calls. Functions that take
 * rectangles normalize them first, so one with a negative width or height counts as the same area
 * with its edges in order. Edges are compared exactly, without a tolerance.
 */
#include "platform/Geometry.h"

#include <algorithm>
#include <cmath>

namespace vm {

// Of two rectangles side by side, x from 0 to 10 and from 10 to 20, a point at x = 10 belongs only
// to the second.
bool rectContains(const QRectF& rect, const QPointF& point) {
  QRectF r = rect.normalized();
  if (r.width() <= 0 || r.height() <= 0) return false;
  return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() &&
         point.y() < r.bottom();
}

QRectF rectIntersection(const QRectF& a, const QRectF& b) {
  QRectF ra = a.normalized(), rb = b.normalized();
  double left = std::max(ra.left(), rb.left());
  double top = std::max(ra.top(), rb.top());
  double right = std::min(ra.right(), rb.right());
  double bottom = std::min(ra.bottom(), rb.bottom());
  // Rectangles apart on both axes would otherwise give two negative sides, which overlapArea would
  // multiply into a positive area.
  if (right <= left || bottom <= top) return QRectF();
  return QRectF(left, top, right - left, bottom - top);
}

double overlapArea(const QRectF& a, const QRectF& b) {
  QRectF i = rectIntersection(a, b);
  return i.width() * i.height();
}

QRectF rectFromPoints(const QPointF& a, const QPointF& b) {
  return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()),
                std::abs(a.y() - b.y()));
}

std::optional<QRectF> rectInset(const QRectF& rect, double dx, double dy) {
  QRectF r = rect.normalized();
  double width = r.width() - 2 * dx;
  double height = r.height() - 2 * dy;
  // A side of exactly zero is kept: a width of 10 with dx 5 gives an empty rectangle, with dx 6
  // nothing.
  if (width < 0 || height < 0) return std::nullopt;
  return QRectF(r.left() + dx, r.top() + dy, width, height);
}

QRectF rectUnion(const QRectF& a, const QRectF& b) {
  QRectF ra = a.normalized(), rb = b.normalized();
  double left = std::min(ra.left(), rb.left());
  double top = std::min(ra.top(), rb.top());
  double right = std::max(ra.right(), rb.right());
  double bottom = std::max(ra.bottom(), rb.bottom());
  return QRectF(left, top, right - left, bottom - top);
}

long long truncToInt(double value) {
  if (!std::isfinite(value)) return 0;
  double t = std::trunc(value);
  // Converting a double outside the range of long long is undefined, so large values are clamped
  // before the cast.
  if (t >= 9.2e18) return 9200000000000000000LL;
  if (t <= -9.2e18) return -9200000000000000000LL;
  return static_cast<long long>(t);
}

}  // namespace vm
