#pragma once
// Rectangle rules the system relies on. Qt's QRectF::contains is closed on all edges; ours is
// half-open (left/top edges inside, right/bottom edges outside), like the window server's.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vm {

// Half-open containment. An empty rectangle contains nothing.
bool rectContains(const QRectF& rect, const QPointF& point);
// Intersection of two rectangles; a null rectangle (0,0,0,0) when they only touch or are apart.
QRectF rectIntersection(const QRectF& a, const QRectF& b);
// Area of the intersection (0 when touching or disjoint).
double overlapArea(const QRectF& a, const QRectF& b);
// Rectangle spanned by two corner points (any order), width and height never negative.
QRectF rectFromPoints(const QPointF& a, const QPointF& b);
// Moves every side inward by dx (left, right) and dy (top, bottom); outward when negative. No
// rectangle (the null rectangle) when the width or height would become negative.
std::optional<QRectF> rectInset(const QRectF& rect, double dx, double dy);
// Smallest rectangle holding both. Unlike QRectF::united, a zero-size rectangle still counts with
// its position.
QRectF rectUnion(const QRectF& a, const QRectF& b);
// Integer part toward zero, the way sizes and positions are reported in texts and JSON.
long long truncToInt(double value);

}  // namespace vm
