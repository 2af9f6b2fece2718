/*
 * Holds the geometry and naming rules of one drawn mark: what a pointer hits, where its handles
 * sit and what a drag makes of it. Every shape is stored as two points, from which the upright
 * rectangle is derived; an image's rotation is kept apart and applied about that rectangle's
 * centre. A caller finds the grabbed handle with handle() and passes it to reshaped(). That and
 * moved() return changed copies and leave the original as it was.
 */
#include "core/Annotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/Geometry.h"

namespace vm {
namespace {

// Both directions of the name conversion read this table, so a new kind needs a row here and a
// larger array size.
constexpr std::array<std::pair<Annotation::Kind, const char*>, 6> kKindNames{{
    {Annotation::Kind::arrow, "arrow"},
    {Annotation::Kind::box, "box"},
    {Annotation::Kind::ellipse, "ellipse"},
    {Annotation::Kind::highlight, "highlight"},
    {Annotation::Kind::text, "text"},
    {Annotation::Kind::image, "image"},
}};

constexpr std::array<std::pair<Annotation::Role, const char*>, 3> kRoleNames{{
    {Annotation::Role::human, "human"},
    {Annotation::Role::agent, "agent"},
    {Annotation::Role::review, "review"},
}};

// How far above the middle of an image's top edge its rotate handle sits.
constexpr double kRotateHandleOffset = 30.0;

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

QRectF grown(const QRectF& rect, double t) { return rectInset(rect, -t, -t).value_or(QRectF()); }

// Only the outline counts, within t on either side. For a 100 by 100 box at the origin and t = 5,
// (3, 50) hits and (50, 50) does not. If no inner rectangle is left, the whole grown one counts.
bool hitsBand(const QRectF& rect, QPointF point, double t) {
  if (!rectContains(grown(rect, t), point)) return false;
  std::optional<QRectF> inner = rectInset(rect, t, t);
  return !inner || !rectContains(*inner, point);
}

// Scales the point so that the outline lies at distance 1 from the centre. The tolerance is
// divided by the smaller radius, so the band widens along the longer axis: with radii 100 and 50
// and t = 5 it reaches 5 at the top but 10 at the sides. A flat ellipse would divide by zero and
// is tested as a rectangle.
bool hitsEllipse(const QRectF& rect, QPointF point, double t) {
  double rx = rect.width() / 2, ry = rect.height() / 2;
  if (rx <= 0 || ry <= 0) return rectContains(grown(rect, t), point);
  double nx = (point.x() - rect.center().x()) / rx;
  double ny = (point.y() - rect.center().y()) / ry;
  return std::abs(std::sqrt(nx * nx + ny * ny) - 1.0) <= t / std::min(rx, ry);
}

}  // namespace

Annotation::Annotation(QUuid id, Kind kind, QPointF start, QPointF end, Color color,
                       double strokeWidth, QString text, QString label, QImage image,
                       double rotation, Role role, bool removed)
    : id(id),
      kind(kind),
      start(start),
      end(end),
      text(std::move(text)),
      color(std::move(color)),
      strokeWidth(strokeWidth),
      label(std::move(label)),
      image(std::move(image)),
      rotation(rotation),
      role(role),
      removed(removed) {}

// Colour and image take no part: two annotations that differ only in these compare equal.
bool Annotation::operator==(const Annotation& o) const {
  return id == o.id && kind == o.kind && start == o.start && end == o.end && text == o.text &&
         label == o.label && strokeWidth == o.strokeWidth && rotation == o.rotation &&
         role == o.role && removed == o.removed && regionIndex == o.regionIndex &&
         displayId == o.displayId;
}

QString Annotation::rawValue(Kind kind) {
  for (const auto& [k, name] : kKindNames)
    if (k == kind) return QString::fromLatin1(name);
  return {};
}

QString Annotation::rawValue(Role role) {
  for (const auto& [r, name] : kRoleNames)
    if (r == role) return QString::fromLatin1(name);
  return {};
}

// The match is exact, including case; an unknown name gives no value rather than a default kind.
std::optional<Annotation::Kind> Annotation::kindFromRawValue(const QString& text) {
  for (const auto& [k, name] : kKindNames)
    if (text == QLatin1String(name)) return k;
  return std::nullopt;
}

std::optional<Annotation::Role> Annotation::roleFromRawValue(const QString& text) {
  for (const auto& [r, name] : kRoleNames)
    if (text == QLatin1String(name)) return r;
  return std::nullopt;
}

QRectF Annotation::boundingRect() const { return rectFromPoints(start, end); }

QPointF Annotation::center() const { return boundingRect().center(); }

// The point that stands for the whole mark. An arrow from (0, 0) to (100, 50) gives its end, (100,
// 50); a box with the same points gives its centre, (50, 25).
QPointF Annotation::anchorForRegion() const {
  switch (kind) {
    case Kind::text: return start;
    case Kind::arrow: return end;
    default: return center();
  }
}

// textSize matters only for text, whose extent cannot be told from its two points.
bool Annotation::hitTest(QPointF point, double tolerance, QSizeF textSize) const {
  const QRectF r = boundingRect();
  switch (kind) {
    case Kind::arrow: return distance(point, start, end) <= tolerance;
    case Kind::box: return hitsBand(r, point, tolerance);
    case Kind::ellipse: return hitsEllipse(r, point, tolerance);
    case Kind::highlight:
    case Kind::image: return rectContains(grown(r, tolerance), point);
    case Kind::text:
      // The text hangs down from its start point.
      return rectContains(grown(QRectF(start, textSize), tolerance), point);
  }
  return false;
}

std::vector<Annotation::HandlePoint> Annotation::handles() const {
  const QRectF r = boundingRect();
  switch (kind) {
    case Kind::arrow: return {{Handle::start, start}, {Handle::end, end}};
    case Kind::text: return {};
    case Kind::box:
    case Kind::ellipse:
    case Kind::highlight:
    case Kind::image: break;
  }
  std::vector<HandlePoint> result;
  for (Handle corner : {Handle::topLeft, Handle::topRight, Handle::bottomLeft, Handle::bottomRight})
    result.push_back({corner, cornerPoint(r, corner)});
  if (kind == Kind::image) {
    // Added before the turn below, so that the rotate handle goes round with the corners.
    result.push_back({Handle::rotate, QPointF(r.center().x(), r.top() - kRotateHandleOffset)});
    if (rotation != 0) {
      for (HandlePoint& h : result) h.point = rotate(h.point, r.center(), rotation);
    }
  }
  return result;
}

std::optional<Annotation::Handle> Annotation::handle(QPointF point, double tolerance) const {
  std::optional<Handle> best;
  double bestDistance = 0;
  for (const HandlePoint& h : handles()) {
    double d = length(point - h.point);
    if (d > tolerance) continue;
    // Strictly nearer only: on a tie the earlier handle stays.
    if (!best || d < bestDistance) {
      best = h.handle;
      bestDistance = d;
    }
  }
  return best;
}

Annotation Annotation::moved(QPointF delta) const {
  Annotation copy = *this;
  copy.start += delta;
  copy.end += delta;
  return copy;
}

// A dragged corner makes the opposite corner the new start and the pointer the new end. The two
// may thus trade places, and the shape may flip when dragged past its anchor; boundingRect() is
// derived from both points whatever their order.
Annotation Annotation::reshaped(Handle handle, QPointF point) const {
  Annotation copy = *this;
  const QRectF r = boundingRect();
  const QPointF mid = r.center();
  switch (handle) {
    case Handle::start: copy.start = point; return copy;
    case Handle::end: copy.end = point; return copy;
    case Handle::rotate:
      // Straight above the centre is 0; to the right is a clockwise quarter turn (y grows down).
      copy.rotation = std::atan2(point.x() - mid.x(), -(point.y() - mid.y()));
      return copy;
    case Handle::topLeft:
    case Handle::topRight:
    case Handle::bottomLeft:
    case Handle::bottomRight: break;
  }
  // Corners work in the shape's upright frame; the rotation stays, so a turned image turns about
  // the centre of its new rectangle.
  QPointF p = rotation != 0 ? rotate(point, mid, -rotation) : point;
  QPointF anchor = oppositeCorner(r, handle);
  copy.start = anchor;
  if (kind == Kind::image && r.width() > 0 && r.height() > 0) {
    // The largest frame of the old proportions reaching from the anchor toward p without
    // passing it on either axis.
    double k = r.width() / r.height();
    // m is the new height. For a 200 by 100 image, k = 2; with the anchor at (0, 0) and p at (300,
    // 120), m = min(120, 150) = 120 and the end is (240, 120).
    double m = std::min(std::abs(p.y() - anchor.y()), std::abs(p.x() - anchor.x()) / k);
    // The signs keep the frame on the pointer's side of the anchor: with p at (-300, 120) the end
    // becomes (-240, 120).
    double sx = anchor.x() > p.x() ? -m : m;
    double sy = anchor.y() > p.y() ? -m : m;
    copy.end = QPointF(anchor.x() + k * sx, anchor.y() + sy);
  } else {
    copy.end = p;
  }
  return copy;
}

// Angles are in radians and, as y grows down, positive ones turn clockwise: (0, -10) turned by a
// quarter about the origin becomes (10, 0). The rotate handle in reshaped() relies on the same
// direction.
QPointF Annotation::rotate(QPointF point, QPointF center, double angle) {
  double dx = point.x() - center.x(), dy = point.y() - center.y();
  double c = std::cos(angle), s = std::sin(angle);
  return QPointF(center.x() + dx * c - dy * s, center.y() + dx * s + dy * c);
}

// Distance to the segment, not to the endless line: t is the projection along it, held between the
// ends. From (0, 0) to (10, 0), the point (13, 4) gives t = 1.3, held to 1, and so a distance of
// 5. A segment of no length is measured as a point, which avoids dividing by zero.
double Annotation::distance(QPointF point, QPointF a, QPointF b) {
  QPointF d = b - a;
  double lengthSquared = d.x() * d.x() + d.y() * d.y();
  if (lengthSquared == 0) return length(point - a);
  double t = ((point.x() - a.x()) * d.x() + (point.y() - a.y()) * d.y()) / lengthSquared;
  t = std::clamp(t, 0.0, 1.0);
  return length(point - (a + t * d));
}

QPointF Annotation::cornerPoint(const QRectF& rect, Handle corner) {
  switch (corner) {
    case Handle::topRight: return QPointF(rect.right(), rect.top());
    case Handle::bottomLeft: return QPointF(rect.left(), rect.bottom());
    case Handle::bottomRight: return QPointF(rect.right(), rect.bottom());
    default: return QPointF(rect.left(), rect.top());
  }
}

// The corner that stays put while the given one is dragged.
QPointF Annotation::oppositeCorner(const QRectF& rect, Handle corner) {
  switch (corner) {
    case Handle::topLeft: return QPointF(rect.right(), rect.bottom());
    case Handle::topRight: return QPointF(rect.left(), rect.bottom());
    case Handle::bottomLeft: return QPointF(rect.right(), rect.top());
    case Handle::bottomRight: return QPointF(rect.left(), rect.top());
    default: return QPointF(rect.left(), rect.top());
  }
}

}  // namespace vm
