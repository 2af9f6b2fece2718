/*
 * Draws small symbols by name from a table that maps each name to a drawing function. The
 * functions work in one fixed coordinate box, and paint maps that box onto the caller's rectangle,
 * so line widths grow with the icon. An opaque colour is drawn straight onto the target; a
 * translucent one goes through an off-screen layer, with paint calling itself for the opaque
 * drawing. Glyphs may leave pens and brushes set, because paint saves the painter before each
 * drawing and restores it afterwards.
 */
#include "core/ToastIcon.h"

#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QtMath>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <map>

namespace vm {
namespace {

// Every glyph draws in an 18 x 18 box, y down.
struct Pens {
  // Used for the strokes and fills that make up the symbol itself.
  QColor colour;
  // Painted over parts already filled, so it looks like a hole only when it matches what lies
  // behind the icon.
  QColor cutout;
  // Line widths are multiplied by it: heavier text weights get heavier symbols.
  double weight = 1.0;
  // Widths are in units of the 18-unit box: 1.8 at weight 1.5 gives 2.7 units, which paint's
  // scaling then enlarges along with the shape.
  QPen line(double width = 1.8) const {
    return QPen(colour, width * weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  }
  // The same pen in the cutout colour. Strokes made with it must follow the fill they cut into, or
  // the fill would cover them.
  QPen cut(double width = 1.8) const {
    return QPen(cutout, width * weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  }
};

using Glyph = std::function<void(QPainter&, const Pens&)>;

// The brush is cleared at the end because checkmark strokes an open path with drawPath, which
// would also fill the path's inside if a brush were still set.
void fillCircle(QPainter& p, const Pens& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c.colour);
  p.drawEllipse(QRectF(1, 1, 16, 16));
  p.setBrush(Qt::NoBrush);
}

// Crosses out what is already drawn, so it has to come last in a glyph. The cutout stroke is wider
// than the coloured one and leaves a gap of (3.6 - 1.6) / 2 = 1 unit on each side of the bar at
// weight 1.
void slash(QPainter& p, const Pens& c) {
  p.setPen(c.cut(3.6));
  p.drawLine(QPointF(2, 2), QPointF(16, 16));
  p.setPen(c.line(1.6));
  p.drawLine(QPointF(2, 2), QPointF(16, 16));
}

// The pen is passed in so the mark can be cut out of a filled shape, and the offset moves it for
// shapes whose middle is not the box centre.
void checkmark(QPainter& p, QPen pen, QPointF offset = {}) {
  p.setPen(pen);
  QPainterPath path;
  path.moveTo(QPointF(5.2, 9.2) + offset);
  path.lineTo(QPointF(7.8, 11.8) + offset);
  path.lineTo(QPointF(12.8, 6.4) + offset);
  p.drawPath(path);
}

// An arrow from `from` to `to` with an open head of arms `head` long.
void arrow(QPainter& p, const Pens& c, QPointF from, QPointF to, double head = 5.5) {
  p.setPen(c.line(1.8));
  p.drawLine(from, to);
  QLineF back(to, from);
  // The line starts at the tip, and setLength keeps that start, so this leaves a piece of shaft
  // `head` long from which both arms are turned.
  back.setLength(head);
  QLineF left = back, right = back;
  // setAngle also keeps the start and length. For a shaft from (2,9) to (16,9) with head 6, the
  // piece points at 180 degrees, so the arms lie at 225 and 135 and end near (11.8,13.2) and
  // (11.8,4.8).
  left.setAngle(back.angle() + 45);
  right.setAngle(back.angle() - 45);
  p.drawPolyline(QPolygonF({left.p2(), to, right.p2()}));
}

// Two arcs chasing each other clockwise round the box centre, each ending in a filled head.
void circlingArrows(QPainter& p, const Pens& c) {
  const QPointF centre(9, 9);
  const double r = 7.0;
  p.setPen(c.line(1.5));
  const QRectF ring(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
  // drawArc counts in sixteenths of a degree, counter-clockwise. The arcs cover 30 to 165 and 210
  // to 345 degrees, leaving two gaps of 45 degrees for the arrowheads.
  p.drawArc(ring, 30 * 16, 135 * 16);
  p.drawArc(ring, 210 * 16, 135 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(c.colour);
  for (double degrees : {30.0, 210.0}) {
    // The arc's end (angles counter-clockwise from 3 o'clock, y down) and the way it runs there.
    const double a = qDegreesToRadians(degrees);
    const QPointF end = centre + QPointF(r * std::cos(a), -r * std::sin(a));
    // The unit direction of clockwise travel at the arc's end: at 30 degrees it is about (0.5,
    // 0.87), right and down on screen.
    const QPointF along(std::sin(a), std::cos(a));
    const QPointF across(along.y(), -along.x());
    // The head starts 0.6 back along the arc so that it overlaps the stroke. Its tip lies 3.4
    // units past the end, which at radius 7 takes up about 28 of the gap's 45 degrees.
    const QPointF base = end - along * 0.6;
    p.drawPolygon(QPolygonF({base + across * 2.9, base + along * 4.0, base - across * 2.9}));
  }
  p.setBrush(Qt::NoBrush);
}

// A framed picture of hills under a sun, the frame stroked `line` wide.
void picture(QPainter& p, const Pens& c, const QRectF& frame, double line) {
  // Turns fractions of the frame into points, so the hills fit any frame; in the 15 x 12 frame at
  // (1.5,3), (0.73,0.3) becomes (12.45,6.6). The sun's radius and the corner rounding stay fixed
  // in box units.
  const auto at = [&](double x, double y) {
    return QPointF(frame.left() + x * frame.width(), frame.top() + y * frame.height());
  };
  p.setPen(c.line(line));
  p.drawRoundedRect(frame, 2.2, 2.2);
  p.setPen(Qt::NoPen);
  p.setBrush(c.colour);
  p.drawPolygon(QPolygonF({at(0.08, 0.9), at(0.38, 0.45), at(0.62, 0.75), at(0.73, 0.6), at(0.92, 0.9)}));
  p.drawEllipse(at(0.73, 0.3), 1.3, 1.3);
  p.setBrush(Qt::NoBrush);
}

// A four-pointed star with inward-curving sides, centred on `centre`.
QPainterPath sparkle(QPointF centre, double radius) {
  // Control points this close to the centre pull the curves inward; a larger share of the radius
  // would make the star fatter. For radius 6.5 the offset is 1.04.
  const double k = radius * 0.16;
  const double x = centre.x(), y = centre.y();
  QPainterPath star;
  star.moveTo(x, y - radius);
  star.quadTo(x + k, y - k, x + radius, y);
  star.quadTo(x + k, y + k, x, y + radius);
  star.quadTo(x - k, y + k, x - radius, y);
  star.quadTo(x - k, y - k, x, y - radius);
  star.closeSubpath();
  return star;
}

const std::map<QString, Glyph>& glyphs() {
  // Built on the first call and shared from then on. The map is ordered by key, which gives
  // names() its sorted order.
  static const std::map<QString, Glyph> table = {
      {"checkmark.circle.fill",
       [](QPainter& p, const Pens& c) {
         fillCircle(p, c);
         checkmark(p, c.cut(2.0));
       }},
      {"xmark.circle.fill",
       [](QPainter& p, const Pens& c) {
         fillCircle(p, c);
         p.setPen(c.cut(2.0));
         p.drawLine(QPointF(6, 6), QPointF(12, 12));
         p.drawLine(QPointF(12, 6), QPointF(6, 12));
       }},
      {"checkmark.bubble.fill",
       [](QPainter& p, const Pens& c) {
         QPainterPath bubble;
         bubble.addRoundedRect(QRectF(1, 2, 16, 11.5), 4, 4);
         QPainterPath tail;
         tail.moveTo(4, 12);
         tail.lineTo(3.5, 16.5);
         tail.lineTo(9, 12);
         tail.closeSubpath();
         p.setPen(Qt::NoPen);
         // The tail overlaps the bubble's lower edge. Uniting the two gives a single outline; as
         // subpaths of one path, the default odd-even rule would leave the overlap unfilled.
         p.fillPath(bubble.united(tail), c.colour);
         // The bubble's body is centred at y 7.75, not 9, so the mark is raised by 1.3 to sit in
         // its middle.
         checkmark(p, c.cut(1.9), QPointF(0, -1.3));
       }},
      {"exclamationmark.triangle.fill",
       [](QPainter& p, const Pens& c) {
         QPainterPath triangle;
         triangle.moveTo(9, 1.5);
         triangle.lineTo(17, 16);
         triangle.lineTo(1, 16);
         triangle.closeSubpath();
         // Outlining the fill in its own colour rounds the corners. The pen is built directly, not
         // with line(), so the triangle keeps its size when the weight changes.
         p.setPen(QPen(c.colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         p.setBrush(c.colour);
         p.drawPath(triangle);
         p.setBrush(Qt::NoBrush);
         p.setPen(c.cut(2.0));
         p.drawLine(QPointF(9, 6.5), QPointF(9, 10.8));
         // With a round cap, a single point shows as a dot as wide as the pen, the same width as
         // the bar above it.
         p.drawPoint(QPointF(9, 13.6));
       }},
      {"paperplane.fill",
       [](QPainter& p, const Pens& c) {
         QPainterPath plane;
         plane.moveTo(17, 1);
         plane.lineTo(1, 7.5);
         plane.lineTo(7, 10);
         plane.lineTo(10, 17);
         plane.closeSubpath();
         p.setPen(QPen(c.colour, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         p.setBrush(c.colour);
         p.drawPath(plane);
         p.setBrush(Qt::NoBrush);
         p.setPen(c.cut(1.2));
         // The fold runs from the notch at (7,10) toward the nose and separates the two wings of
         // the filled shape.
         p.drawLine(QPointF(7, 10), QPointF(16, 2));
       }},
      {"doc.on.clipboard.fill",
       [](QPainter& p, const Pens& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c.colour);
         p.drawRoundedRect(QRectF(2.5, 2.5, 13, 15), 2.5, 2.5);
         // A slightly larger plate in the cutout colour goes under the clip, leaving a rim of 1
         // unit at the sides and 0.7 above and below that parts it from the board.
         p.setBrush(c.cutout);
         p.drawRoundedRect(QRectF(5.5, 0.8, 7, 3.6), 1.4, 1.4);
         p.setBrush(c.colour);
         p.drawRoundedRect(QRectF(6.5, 1.5, 5, 2.2), 1, 1);
         p.setPen(c.cut(1.3));
         // The last line, at 13.5, ends at x 10 instead of 12.5, like the short end of a
         // paragraph.
         for (double y : {7.5, 10.5, 13.5}) p.drawLine(QPointF(5.5, y), QPointF(y < 13 ? 12.5 : 10, y));
       }},
      {"photo.on.rectangle.angled",
       [](QPainter& p, const Pens& c) {
         // The rear frame alone is tilted, about the box centre; restoring the transform keeps the
         // front picture upright.
         p.save();
         p.translate(9, 9);
         p.rotate(-10);
         p.setPen(c.line(1.4));
         p.drawRoundedRect(QRectF(-8, -7.5, 14, 11), 2, 2);
         p.restore();
         p.setPen(Qt::NoPen);
         p.setBrush(c.cutout);
         // Blanks out the part of the rear frame behind the front one. The plate is 1 unit larger
         // on each side than the picture drawn next, which leaves a clear border between them.
         p.drawRoundedRect(QRectF(3, 5, 15, 12), 2.5, 2.5);
         p.setBrush(Qt::NoBrush);
         picture(p, c, QRectF(4, 6, 13, 10), 1.4);
       }},
      {"text.viewfinder",
       [](QPainter& p, const Pens& c) {
         p.setPen(c.line(1.6));
         const double a = 1.5, b = 16.5, l = 4.5;
         p.drawPolyline(QPolygonF({{a, a + l}, {a, a}, {a + l, a}}));
         p.drawPolyline(QPolygonF({{b - l, a}, {b, a}, {b, a + l}}));
         p.drawPolyline(QPolygonF({{b, b - l}, {b, b}, {b - l, b}}));
         p.drawPolyline(QPolygonF({{a + l, b}, {a, b}, {a, b - l}}));
         p.setPen(c.line(1.5));
         p.drawLine(QPointF(5.5, 6.5), QPointF(12.5, 6.5));
         p.drawLine(QPointF(5.5, 9), QPointF(12.5, 9));
         p.drawLine(QPointF(5.5, 11.5), QPointF(10, 11.5));
       }},
      {"gearshape.arrow.triangle.2.circlepath",
       [](QPainter& p, const Pens& c) {
         circlingArrows(p, c);
         p.setPen(Qt::NoPen);
         p.setBrush(c.colour);
         // A small gear in the middle.
         p.save();
         p.translate(9, 9);
         for (int i = 0; i < 8; ++i) {
           // Each tooth reaches from 4.6 to 2.4 units from the centre, so its inner end lies under
           // the disc of radius 3.4 and joins it. Eight turns of 45 degrees make the full circle.
           p.drawRect(QRectF(-0.9, -4.6, 1.8, 2.2));
           p.rotate(45);
         }
         p.restore();
         p.drawEllipse(QPointF(9, 9), 3.4, 3.4);
         p.setBrush(c.cutout);
         p.drawEllipse(QPointF(9, 9), 1.3, 1.3);
       }},
      {"mic.slash",
       [](QPainter& p, const Pens& c) {
         p.setPen(c.line(1.5));
         p.drawRoundedRect(QRectF(6.5, 1.5, 5, 9), 2.5, 2.5);
         // Starting at 180 degrees and running counter-clockwise for another 180 gives the lower
         // half of the ellipse. Its lowest point is (9,14), where the stem begins.
         p.drawArc(QRectF(3.5, 4, 11, 10), 180 * 16, 180 * 16);
         p.drawLine(QPointF(9, 14), QPointF(9, 16.5));
         slash(p, c);
       }},
      {"video.slash",
       [](QPainter& p, const Pens& c) {
         p.setPen(c.line(1.5));
         p.drawRoundedRect(QRectF(1.5, 5, 10.5, 8.5), 2, 2);
         p.drawPolygon(QPolygonF({{12, 8}, {16.5, 5.5}, {16.5, 13}, {12, 10.5}}));
         slash(p, c);
       }},
      {"scribble.variable",
       [](QPainter& p, const Pens& c) {
         QPainterPath path;
         path.moveTo(1.5, 12);
         path.cubicTo(4, 2, 7, 2, 6.5, 9);
         path.cubicTo(6, 15, 10, 15, 11, 8);
         path.cubicTo(12, 2, 16.5, 4, 16.5, 9);
         p.setPen(c.line(1.9));
         p.drawPath(path);
       }},
      {"trash",
       [](QPainter& p, const Pens& c) {
         p.setPen(c.line(1.5));
         p.drawLine(QPointF(2, 4), QPointF(16, 4));
         p.drawPolyline(QPolygonF({{6.5, 4}, {6.5, 2}, {11.5, 2}, {11.5, 4}}));
         // The lid line at y 4 runs wider than the body, which narrows from 10.4 units at the top
         // to 8 at the bottom.
         p.drawPolygon(QPolygonF({{3.8, 4}, {5, 16.5}, {13, 16.5}, {14.2, 4}}));
         p.drawLine(QPointF(7.3, 7), QPointF(7.6, 13.5));
         p.drawLine(QPointF(10.7, 7), QPointF(10.4, 13.5));
       }},
      {"arrow.right",
       [](QPainter& p, const Pens& c) { arrow(p, c, QPointF(2, 9), QPointF(16, 9), 6); }},
      {"arrow.up",
       [](QPainter& p, const Pens& c) { arrow(p, c, QPointF(9, 16.5), QPointF(9, 1.5), 6); }},
      {"arrow.up.left",
       [](QPainter& p, const Pens& c) { arrow(p, c, QPointF(15.5, 15.5), QPointF(3, 3), 7); }},
      {"arrow.triangle.2.circlepath", circlingArrows},
      {"doc.on.clipboard",
       [](QPainter& p, const Pens& c) {
         p.setPen(c.line(1.5));
         p.drawRoundedRect(QRectF(2.8, 2.8, 12.4, 14.4), 2.4, 2.4);
         p.setPen(Qt::NoPen);
         p.setBrush(c.colour);
         p.drawRoundedRect(QRectF(5.8, 0.8, 6.4, 3.8), 1.4, 1.4);
         p.setBrush(Qt::NoBrush);
         p.setPen(c.line(1.3));
         // Here too the last line is shorter: at y 14 it stops at x 9.8 instead of 12.
         for (double y : {8.0, 11.0, 14.0}) p.drawLine(QPointF(6, y), QPointF(y < 13 ? 12 : 9.8, y));
       }},
      {"person.fill",
       [](QPainter& p, const Pens& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c.colour);
         p.drawEllipse(QPointF(9, 5.2), 3.9, 3.9);
         QPainterPath body;
         body.moveTo(1.8, 16.8);
         body.cubicTo(1.8, 12.2, 5, 10.4, 9, 10.4);
         body.cubicTo(13, 10.4, 16.2, 12.2, 16.2, 16.8);
         body.closeSubpath();
         p.drawPath(body);
         p.setBrush(Qt::NoBrush);
       }},
      {"photo", [](QPainter& p, const Pens& c) { picture(p, c, QRectF(1.5, 3, 15, 12), 1.5); }},
      {"sparkles",
       [](QPainter& p, const Pens& c) {
         p.setPen(Qt::NoPen);
         p.fillPath(sparkle(QPointF(7, 10.5), 6.5), c.colour);
         p.fillPath(sparkle(QPointF(14, 4), 3.5), c.colour);
         p.fillPath(sparkle(QPointF(14.5, 14.5), 2.2), c.colour);
       }},
      {"pencil",
       [](QPainter& p, const Pens& c) {
         // Drawn lying along x, then turned to point down-left.
         p.save();
         p.translate(9, 9);
         p.rotate(-45);
         p.setPen(Qt::NoPen);
         p.setBrush(c.colour);
         QPainterPath pencil;
         // The tip lies at the negative end of x. Turned by -45 degrees about the centre, (-9.5,0)
         // lands near (2.3,15.7) in the box. The rounded piece added below starts 1.2 units past
         // the body, which leaves a gap between them.
         pencil.moveTo(-9.5, 0);
         pencil.lineTo(-5, -2.6);
         pencil.lineTo(5.2, -2.6);
         pencil.lineTo(5.2, 2.6);
         pencil.lineTo(-5, 2.6);
         pencil.closeSubpath();
         pencil.addRoundedRect(QRectF(6.4, -2.6, 3.4, 5.2), 1.2, 1.2);
         p.drawPath(pencil);
         p.restore();
       }},
      {"wifi",
       [](QPainter& p, const Pens& c) {
         const QPointF centre(9, 15.5);
         p.setPen(c.line(1.8));
         // The radii grow by 3.8, so the bands are evenly spaced, and each arc spans the 90
         // degrees centred on straight up.
         for (double r : {4.6, 8.4, 12.2})
           p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
         p.setPen(Qt::NoPen);
         p.setBrush(c.colour);
         p.drawEllipse(centre, 1.5, 1.5);
         p.setBrush(Qt::NoBrush);
       }},
      {"battery.100",
       [](QPainter& p, const Pens& c) {
         p.setPen(c.line(1.2));
         p.drawRoundedRect(QRectF(1, 5, 14.4, 8), 2.4, 2.4);
         p.setPen(Qt::NoPen);
         p.setBrush(c.colour);
         // The charge is inset 1.7 units from the frame on each side. Half of the 1.2 stroke takes
         // 0.6 of that, leaving a gap of 1.1 at weight 1.
         p.drawRoundedRect(QRectF(2.7, 6.7, 11, 4.6), 1.2, 1.2);
         p.drawRoundedRect(QRectF(16.1, 7.4, 1.6, 3.2), 0.7, 0.7);
         p.setBrush(Qt::NoBrush);
       }},
      {"pin.fill",
       [](QPainter& p, const Pens& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c.colour);
         QPainterPath pin;
         pin.addRoundedRect(QRectF(4.6, 0.8, 8.8, 2.8), 1.4, 1.4);
         QPainterPath body;
         body.moveTo(6.4, 3.2);
         body.lineTo(11.6, 3.2);
         body.lineTo(11.6, 7.6);
         body.lineTo(14.2, 11.2);
         body.lineTo(3.8, 11.2);
         body.lineTo(6.4, 7.6);
         body.closeSubpath();
         // The head and body overlap between y 3.2 and 3.6; uniting them keeps that strip filled.
         p.drawPath(pin.united(body));
         p.setBrush(Qt::NoBrush);
         p.setPen(c.line(1.4));
         p.drawLine(QPointF(9, 11), QPointF(9, 17.2));
       }},
      {"clock",
       [](QPainter& p, const Pens& c) {
         p.setPen(c.line(1.5));
         p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
         p.setPen(c.line(1.6));
         p.drawPolyline(QPolygonF({{9, 4.6}, {9, 9}, {12.2, 11}}));
       }},
  };
  return table;
}

}  // namespace

bool ToastIcon::exists(const QString& name) { return glyphs().count(name) > 0; }

QStringList ToastIcon::names() {
  QStringList names;
  for (const auto& [name, glyph] : glyphs()) names.append(name);
  return names;
}

void ToastIcon::paint(QPainter& painter, const QRectF& box, const QString& name,
                      const QColor& colour, const QColor& cutout, double weight) {
  auto it = glyphs().find(name);
  // An unknown name draws nothing and reports nothing; callers that need to know can ask exists().
  if (it == glyphs().end()) return;
  if (colour.alpha() < 255 && colour.alpha() > 0) {
    // A see-through colour is applied to the glyph as a whole, so that where its strokes
    // overlap (an arc and its arrowhead) they do not show darker. The glyph is drawn opaque
    // into a layer at twice the target's resolution (so that laying it down averages each 2 x 2
    // block), then laid down at the colour's alpha.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Whole points, so the layer's pixels fall on the target's.
    const QRectF bounds = QRectF(box.adjusted(-box.width() / 6, -box.height() / 6, box.width() / 6,
                                              box.height() / 6)
                                     .toAlignedRect());
    // The bounds are a sixth larger on each side because strokes can leave the box: at weight 2
    // the pin's stem reaches 17.2 + 1.4 = 18.6. An 18-point box at (10,10) gets 24-point bounds,
    // which at ratio 2 make a layer of 96 x 96 pixels.
    const qreal density = 2 * ratio;
    QImage layer((bounds.size() * density).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
      // The inner block ends this painter before the layer is drawn onto the target.
      QPainter layerPainter(&layer);
      layerPainter.scale(density, density);
      QColor opaque = colour;
      opaque.setAlpha(255);
      // With alpha 255 the nested call takes the direct path, so the recursion is one level deep.
      // The box is shifted because the layer's origin stands for the top left of the bounds.
      paint(layerPainter, box.translated(-bounds.topLeft()), name, opaque, cutout, weight);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplying keeps an opacity the caller has already set: 0.5 with a half-transparent colour
    // gives about 0.25. The cutout parts are in the layer too and fade with the rest.
    painter.setOpacity(painter.opacity() * colour.alphaF());
    painter.drawImage(bounds, layer);
    painter.restore();
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Glyphs that only stroke must not pick up a brush the caller left set.
  painter.setBrush(Qt::NoBrush);
  painter.translate(box.topLeft());
  // The scale must follow the translation, or the box's position would be scaled as well. In a
  // 36-point box the factor is 2, so glyph point (9,9) lands 18 points in from the corner.
  painter.scale(box.width() / 18.0, box.height() / 18.0);
  it->second(painter, Pens{colour, cutout, weight});
  painter.restore();
}

}  // namespace vm
