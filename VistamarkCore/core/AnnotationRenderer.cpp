/*
 * Paints annotation values with a QPainter. The main path saves the painter, maps the shape's two
 * model points into drawing space and branches on its kind, then paints the label tag last so that
 * it lies over the shape. Selection marks take a separate path: the annotation supplies its
 * handles in model points, which are mapped and handed to the dot routine. Measuring and drawing
 * use the same font sizes and paddings, so plates fit their text. Nothing is kept between calls,
 * and state changes are undone by paired save and restore.
 */
#include "core/AnnotationRenderer.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "core/MarkupFonts.h"
#include "core/SystemColors.h"
#include "platform/Geometry.h"

// Drawing space is the painter's, with y growing down. Where a length is placed "above" or
// "below" a point, the formulas below are already written for y-down.

namespace vm {
namespace {

// A floor in drawing units, applied after scaling: a stroke of 2 at scale 0.25 would be 0.5 wide
// and is drawn 1 wide.
constexpr double kMinLineWidth = 1.0;
constexpr double kHeadLengthPerLineWidth = 3.5;
constexpr double kMinHeadLength = 12.0;        // not scaled
constexpr double kShaftEndInHead = 0.8;        // of the head length, before the tip
// About 25.7 degrees to each side of the shaft, so the head opens by about 51.4 degrees.
constexpr double kHeadHalfAngle = M_PI / 7.0;
constexpr double kHighlightAlpha = 0.35;
constexpr double kTextPixelSize = 15;
constexpr double kTextPadding = 5;
constexpr double kPlateAlpha = 0.95;
constexpr double kLabelPixelSize = 12;
constexpr double kLabelPadding = 4;
constexpr double kDarkTextLuma = 0.6;
constexpr double kMinImageSide = 1.0;
constexpr double kPlaceholderFillAlpha = 0.12;
constexpr double kPlaceholderOutlineAlpha = 0.9;
constexpr double kPlaceholderLineWidth = 1.5;
constexpr double kPlaceholderDashOn = 6, kPlaceholderDashOff = 4;  // points
constexpr QSizeF kEmptyTextSize(80, 20);
constexpr double kHandleLineWidth = 1.5;
constexpr double kHandleDotRadius = 4.5;
constexpr double kHandleRingOutset = 1.0;      // not scaled

// The offset of `length` in direction `angle`. Arrow code subtracts it from the tip to step back
// towards the tail.
QPointF along(double length, double angle) {
  return QPointF(length * std::cos(angle), length * std::sin(angle));
}

Color textColorOn(const Color& color) {
  return AnnotationRenderer::prefersDarkText(color) ? Color::fromRgb(0, 0, 0)
                                                    : Color::fromRgb(1, 1, 1);
}

// Leaves the painter without a pen, so callers must set one before writing text on the plate.
void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const Color& color) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(color.toQColor());
  painter.drawRoundedRect(rect, radius, radius);
}

// Flat caps keep dashes at their stated length, where square or round caps would add a pen width
// to each. Miter joins keep box corners sharp.
QPen outlinePen(const Color& color, double width) {
  QPen pen(color.toQColor(), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  return pen;
}

// Render hints belong to the painter's saved state, so this must run after save() for restore() to
// undo it.
void prepare(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

}  // namespace

void AnnotationRenderer::draw(QPainter& painter, const Annotation& a, const MapPoint& mapPoint,
                              double scale) {
  painter.save();
  prepare(painter);
  const QPointF s = mapPoint(a.start);
  const QPointF e = mapPoint(a.end);
  const double lw = std::max(a.strokeWidth * scale, kMinLineWidth);
  // Built from the mapped points, because `mapPoint` accepts points only and cannot map a
  // rectangle's size.
  const QRectF spanned = rectFromPoints(s, e);
  switch (a.kind) {
    case Annotation::Kind::arrow: drawArrow(painter, a, s, e, lw); break;
    case Annotation::Kind::box:
      painter.setPen(outlinePen(a.color, lw));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(spanned);
      break;
    case Annotation::Kind::ellipse:
      painter.setPen(outlinePen(a.color, lw));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(spanned);
      break;
    case Annotation::Kind::highlight:
      // fillRect uses no pen, so a highlight has no outline and its stroke width has no effect.
      painter.fillRect(spanned, a.color.withAlpha(kHighlightAlpha).toQColor());
      break;
    case Annotation::Kind::text:
      drawText(painter, a, mapPoint, scale);
      // This early exit needs its own restore to balance the save above, and it passes by the
      // label tag.
      painter.restore();
      return;
    case Annotation::Kind::image: drawImage(painter, a, mapPoint); break;
  }
  if (!a.label.isEmpty()) drawLabelTag(painter, a, mapPoint, scale);
  painter.restore();
}

void AnnotationRenderer::drawArrow(QPainter& painter, const Annotation& a, QPointF s, QPointF e,
                                   double lw) {
  const QColor color = a.color.toQColor();
  // atan2 copes with vertical arrows, where a slope would divide by zero. When both ends coincide
  // it gives 0, and the head points right.
  const double theta = std::atan2(e.y() - s.y(), e.x() - s.x());
  // The head grows with the line only beyond the floor: a width of 4 gives 14, while a width of 2
  // gives 7 and is raised to 12.
  const double head = std::max(kHeadLengthPerLineWidth * lw, kMinHeadLength);

  // The shaft ends inside the head so its round cap never shows past the head's sides.
  painter.setPen(QPen(color, lw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  // With a head of 14 the shaft stops 11.2 before the tip, and the head's back edge lies about
  // 12.6 before it, so the two overlap without a gap.
  painter.drawLine(s, e - along(kShaftEndInHead * head, theta));

  const QPointF tip[3] = {e, e - along(head, theta - kHeadHalfAngle),
                          e - along(head, theta + kHeadHalfAngle)};
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPolygon(tip, 3);
}

void AnnotationRenderer::drawText(QPainter& painter, const Annotation& a,
                                  const MapPoint& mapPoint, double scale) {
  if (a.text.isEmpty()) return;
  const QPointF s = mapPoint(a.start);
  // Measured with the same size and weight that are set for drawing below; a difference would make
  // the plate too small or too large.
  const QSizeF size = MarkupFonts::textSize(a.text, kTextPixelSize * scale, QFont::Bold);
  // The padding is also the plate's corner radius. At scale 1 a text of 60 x 18 gets a plate of 70
  // x 28.
  const double pad = kTextPadding * scale;
  // The start point is the text's top-left corner: the plate reaches pad above it and the text
  // hangs down from it.
  fillRoundedRect(painter,
                  QRectF(s.x() - pad, s.y() - pad, size.width() + 2 * pad, size.height() + 2 * pad),
                  pad, a.color.withAlpha(kPlateAlpha));
  MarkupFonts::setFont(painter, kTextPixelSize * scale, QFont::Bold);
  painter.setPen(textColorOn(a.color).toQColor());
  MarkupFonts::drawText(painter, s, a.text);
}

void AnnotationRenderer::drawImage(QPainter& painter, const Annotation& a,
                                   const MapPoint& mapPoint) {
  const QRectF frame = rectFromPoints(mapPoint(a.start), mapPoint(a.end));
  if (frame.width() <= kMinImageSide || frame.height() <= kMinImageSide) return;
  if (a.image.isNull()) {
    painter.fillRect(frame, a.color.withAlpha(kPlaceholderFillAlpha).toQColor());
    // The dash pattern becomes 6 / 1.5 = 4 pen widths on and 4 / 1.5 = 2.67 off.
    QPen pen = outlinePen(a.color.withAlpha(kPlaceholderOutlineAlpha), kPlaceholderLineWidth);
    // Qt counts dash lengths in pen widths.
    pen.setDashPattern({kPlaceholderDashOn / kPlaceholderLineWidth,
                        kPlaceholderDashOff / kPlaceholderLineWidth});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    return;
  }
  // The fitted rectangle shares the frame's centre, so the turn below spins the picture in place.
  const QRectF target = aspectFit(imageSizeInPoints(a.image), frame);
  // The turn must end with this function: the label tag is drawn afterwards with the same painter
  // and has to stay upright.
  painter.save();
  if (a.rotation != 0) {
    // In y-down space a positive turn of the painter is clockwise on screen, as in the model.
    painter.translate(frame.center());
    // QPainter turns about its origin and takes degrees. The surrounding translations bring the
    // frame's centre to the origin and back; without them the picture would swing away from its
    // frame.
    painter.rotate(qRadiansToDegrees(a.rotation));
    painter.translate(-frame.center());
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(1.0);
  painter.drawImage(target, a.image);
  painter.restore();
}

void AnnotationRenderer::drawLabelTag(QPainter& painter, const Annotation& a,
                                      const MapPoint& mapPoint, double scale) {
  const QSizeF size = MarkupFonts::textSize(a.label, kLabelPixelSize * scale, QFont::DemiBold);
  const double pad = kLabelPadding * scale;
  // The shape's top-left corner on screen (an arrow's spanned rectangle, an image unturned).
  const QPointF c = mapPoint(a.boundingRect().topLeft());
  // The tag's bottom edge sits pad above the corner, left edges aligned.
  const double tagHeight = size.height() + 2 * pad;
  // With the corner at y 100, a pad of 4 and text 14 high, the tag is 22 high and runs from 74 to
  // 96.
  const QRectF tag(c.x(), c.y() - pad - tagHeight, size.width() + 2 * pad, tagHeight);
  fillRoundedRect(painter, tag, pad, a.color.withAlpha(kPlateAlpha));
  MarkupFonts::setFont(painter, kLabelPixelSize * scale, QFont::DemiBold);
  painter.setPen(textColorOn(a.color).toQColor());
  MarkupFonts::drawText(painter, QPointF(tag.left() + pad, tag.top() + pad), a.label);
}

void AnnotationRenderer::drawSelectionHandles(QPainter& painter, const Annotation& a,
                                              const MapPoint& mapPoint, double scale) {
  const std::vector<Annotation::HandlePoint> handles = a.handles();
  painter.save();
  prepare(painter);
  for (const Annotation::HandlePoint& h : handles) {
    // At most the one rotate handle passes. Its line is drawn before the dots, so the white dot
    // covers the line's end.
    if (h.handle != Annotation::Handle::rotate) continue;
    const QRectF r = a.boundingRect();
    // The top middle is turned in model space, as the handle's own point already is, and mapped
    // only then. For a 100 x 60 frame at the origin turned by a quarter, (50, 0) becomes (80, 30).
    const QPointF topMiddle =
        Annotation::rotate(QPointF(r.center().x(), r.top()), r.center(), a.rotation);
    painter.setPen(QPen(SystemColors::blue().toQColor(), kHandleLineWidth * scale));
    painter.drawLine(mapPoint(topMiddle), mapPoint(h.point));
  }
  painter.restore();
  std::vector<QPointF> points;
  for (const Annotation::HandlePoint& h : handles) points.push_back(mapPoint(h.point));
  drawHandleDots(painter, points, scale);
}

void AnnotationRenderer::drawHandleDots(QPainter& painter, const std::vector<QPointF>& points,
                                        double scale) {
  // Text shapes have no handles and end here.
  if (points.empty()) return;
  painter.save();
  prepare(painter);
  const double r = kHandleDotRadius * scale;
  for (const QPointF& p : points) {
    const QRectF dot(p.x() - r, p.y() - r, 2 * r, 2 * r);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::white().toQColor());
    painter.drawEllipse(dot);
    painter.setPen(QPen(SystemColors::blue().toQColor(), kHandleLineWidth * scale));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dot.adjusted(-kHandleRingOutset, -kHandleRingOutset, kHandleRingOutset,
                                     kHandleRingOutset));
  }
  painter.restore();
}

QSizeF AnnotationRenderer::textSize(const Annotation& a, double scale) {
  // Drawing skips an empty text, but it still gets an extent here, so hit tests have something to
  // work with. At scale 2 it is 160 x 40.
  if (a.text.isEmpty()) return kEmptyTextSize * scale;
  return MarkupFonts::textSize(a.text, kTextPixelSize * scale, QFont::Bold);
}

bool AnnotationRenderer::prefersDarkText(const Color& color) {
  // Green weighs most and blue least. Yellow gives 0.886 and takes black text; pure green gives
  // 0.587, just under the limit, and takes white. Alpha plays no part.
  const double luma = 0.299 * color.red() + 0.587 * color.green() + 0.114 * color.blue();
  return luma > kDarkTextLuma;
}

QRectF AnnotationRenderer::aspectFit(QSizeF imageSize, const QRectF& rect) {
  // Guards the divisions below against zero sizes.
  if (imageSize.width() <= 0 || imageSize.height() <= 0 || rect.width() <= 0 ||
      rect.height() <= 0)
    return rect;
  // The smaller ratio wins, so neither side overflows. An image of 200 x 100 in a 120 x 120
  // rectangle has ratios 0.6 and 1.2, and becomes 120 x 60 with 30 free above and below.
  const double s =
      std::min(rect.width() / imageSize.width(), rect.height() / imageSize.height());
  const QSizeF size(s * imageSize.width(), s * imageSize.height());
  return QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
                size.width(), size.height());
}

std::optional<QRectF> AnnotationRenderer::strokesBounds(const std::vector<Annotation>& annotations) {
  // Stays without a value until the first kept shape seeds it, so "no shapes" differs from an
  // empty rectangle and the origin is not pulled into the union.
  std::optional<QRectF> bounds;
  for (const Annotation& a : annotations) {
    if (a.removed) continue;
    bounds = bounds ? rectUnion(*bounds, a.boundingRect()) : a.boundingRect();
  }
  return bounds;
}

QSizeF AnnotationRenderer::imageSizeInPoints(const QImage& image) {
  // A ratio that is not positive counts as 1. An image of 400 x 200 pixels at ratio 2 measures 200
  // x 100 points.
  const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
  return QSizeF(image.width() / ratio, image.height() / ratio);
}

}  // namespace vm
