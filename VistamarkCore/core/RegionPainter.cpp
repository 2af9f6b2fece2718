/*
 * Draws one numbered region in layers from back to front: halo, tint and border, then the badge
 * with its number, then the label plate. RegionPainter::paint runs these steps between one save
 * and restore, so the helpers change pen, brush and font without putting them back. Style lengths
 * and the constants below are multiplied by the unit, while the region's rectangle is already in
 * device coordinates. The style functions at the end hold the numbers that decide which parts
 * appear and how shadows are made.
 */
#include "core/RegionPainter.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

#include "core/MarkerPalette.h"
#include "core/MarkupFonts.h"
#include "core/SpotlightBlur.h"

namespace vm {
namespace {

// The dark plate's layout (points).
constexpr double kPlateGap = 6;           // between the region's bottom edge and the plate
// The inset 9, the dot 7 and the gap 6 start the text 22 from the plate's left edge, which leaves
// 9 of the 31 on its right. A change to any of those values needs a matching change here.
constexpr double kPlateExtraWidth = 31;   // dot, paddings and gap around the label text
constexpr double kPlatePadding = 8;       // added to the text height
// Equal to the dot's diameter, so with the padding the plate is at least 15 high and the dot fits
// even beside very low text.
constexpr double kPlateMinTextHeight = 7;
constexpr double kPlateRadius = 6;
constexpr double kDotDiameter = 7;
constexpr double kDotInset = 9;
constexpr double kDotTextGap = 6;
// The light plate's bottom edge, below the region's.
constexpr double kLightPlateDrop = 22;
constexpr double kLightPlateAlpha = 0.85;
// With a halo 1 wide, its line covers 0.25 to 1.25 outside the edge. A border 2 wide reaches 1
// outwards and is painted later, so only the outermost 0.25 stays uncovered.
constexpr double kHaloOutset = 0.75;
constexpr double kHaloAlpha = 0.18;
constexpr double kBadgeRingInset = 1;
constexpr double kBadgeRingWidth = 2;

// Lengths are in points; `alpha` is the strength of the whole shadow, which the stepped kind
// divides among its copies.
struct Shadow {
  double alpha;
  double blurRadius;
  double offsetDown;
};
constexpr Shadow kBadgeShadow{0.45, 3, 1};
constexpr Shadow kPlateShadow{0.3, 4, 1};

QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }

// Replaces the colour's own alpha rather than multiplying it.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

// A soft black copy of `shape`, lower by the offset, painted under the shape.
void drawShadow(QPainter& painter, const QPainterPath& shape, const Shadow& shadow, double s,
                RegionStyle::Shadows kind) {
  if (kind == RegionStyle::Shadows::none) return;
  const double blur = shadow.blurRadius * s;
  const QPointF offset(0, shadow.offsetDown * s);
  if (kind == RegionStyle::Shadows::stepped) {
    // The shape a few times, growing and fading.
    const int steps = 4;
    // A stroke of width 2d reaches d beyond the outline, so a blur of 4 gives copies reaching 4,
    // 3, 2 and 1. At alpha 0.3 each copy has 0.075; where all four overlap they build up to about
    // 0.27, and the outer rim keeps only one.
    for (int i = steps; i >= 1; --i) {
      QPainterPathStroker stroker;
      stroker.setWidth(blur * i / steps * 2);
      // The stroke alone is a band along the outline; the union fills its middle.
      const QPainterPath grown = stroker.createStroke(shape).united(shape);
      painter.fillPath(grown.translated(offset), black(shadow.alpha / steps));
    }
    return;
  }
  // Room for the blur to run out inside the layer: a blur of 4 pixels leaves 10 on each side, four
  // standard deviations and 2 spare.
  const double margin = std::ceil(blur * 2) + 2;
  const QRect area = shape.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
  if (area.isEmpty()) return;
  QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
  // When the layer cannot be allocated only the shadow is lost; the caller goes on to paint the
  // shape.
  if (layer.isNull()) return;
  layer.fill(Qt::transparent);
  {
    // This painter lives in its own block so that it has let go of the layer before the blur reads
    // and replaces it.
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-area.topLeft());
    p.fillPath(shape, black(shadow.alpha));
  }
  // A blur radius covers about two standard deviations.
  layer = SpotlightBlur::blurOutside(layer, {}, blur / 2);
  // The offset is applied only here, so the layer's margin need not allow for it.
  painter.drawImage(QPointF(area.topLeft()) + offset, layer);
}

void drawText(QPainter& painter, QPointF topLeft, const QString& text, double pixelSize,
              QFont::Weight weight, const QColor& color) {
  MarkupFonts::setFont(painter, pixelSize, weight);
  painter.setPen(color);
  MarkupFonts::drawText(painter, topLeft, text);
}

void drawOutline(QPainter& painter, const QRectF& r, const QColor& color, const RegionStyle& style,
                 double s, bool spotlight) {
  const double radius = style.cornerRadius * s;
  if (style.haloWidth > 0 && (!spotlight || style.haloInSpotlight)) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(black(kHaloAlpha), style.haloWidth * s));
    const double halo = kHaloOutset * s;
    painter.drawRoundedRect(r.adjusted(-halo, -halo, halo, halo), radius, radius);
  }
  // Spotlight mode already sets the region apart by keeping it sharp.
  if (!spotlight && style.fillAlpha > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color, style.fillAlpha));
    painter.drawRoundedRect(r, radius, radius);
  }
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the rectangle's edge, so half the border lies over the tint. Painting it
  // last keeps it on top of both tint and halo.
  painter.setPen(QPen(withAlpha(color, style.borderAlpha),
                      (spotlight ? style.spotlightBorderWidth : style.borderWidth) * s));
  painter.drawRoundedRect(r, radius, radius);
}

void drawBadge(QPainter& painter, const RegionPainter::Region& region, const RegionStyle& style,
               double s) {
  const double diameter = style.badgeDiameter * s;
  // An inset of 0 puts the centre on the corner itself. With diameter 28 and inset 1/6 it moves
  // about 4.7 right and down.
  const QPointF centre = region.rect.topLeft() + QPointF(1, 1) * (style.badgeInset * diameter);
  const QRectF badge(centre - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter));
  QPainterPath disc;
  disc.addEllipse(badge);
  drawShadow(painter, disc, kBadgeShadow, s, style.shadows);
  painter.fillPath(disc, region.color);
  if (style.badgeRing) {
    // Half the ring's width, so the stroke runs from the disc's edge to 2 points inside and does
    // not widen the badge.
    const double inset = kBadgeRingInset * s;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(MarkerPalette::badgeRing().toQColor(), kBadgeRingWidth * s));
    painter.drawEllipse(badge.adjusted(inset, inset, -inset, -inset));
  }
  const QString number = QString::number(region.number);
  const QSizeF size = MarkupFonts::textSize(number, style.numberPixelSize * s, QFont::Bold);
  drawText(painter, centre - QPointF(size.width() / 2, size.height() / 2), number,
           style.numberPixelSize * s, QFont::Bold, Qt::white);
}

void drawDarkPlate(QPainter& painter, const RegionPainter::Region& region, const RegionStyle& style,
                   double s) {
  if (region.label.isEmpty()) return;
  const QRectF& r = region.rect;
  const double pixelSize = style.labelPixelSize * s;
  const QSizeF labelSize = MarkupFonts::textSize(region.label, pixelSize, QFont::Medium);
  // A label measuring 60 by 15 at unit 1 gives a plate 91 wide and 23 high.
  const QRectF plate(r.left(), r.bottom() + kPlateGap * s, kPlateExtraWidth * s + labelSize.width(),
                     kPlatePadding * s + std::max(labelSize.height(), kPlateMinTextHeight * s));
  QPainterPath shape;
  shape.addRoundedRect(plate, kPlateRadius * s, kPlateRadius * s);
  drawShadow(painter, shape, kPlateShadow, s, style.shadows);
  painter.fillPath(shape, MarkerPalette::labelFill().toQColor());

  const auto& dots = MarkerPalette::dot();
  const int count = int(dots.size());
  // Numbers count from 1 and wrap around the palette, which must not be empty. With 6 colours,
  // number 7 gives index 0. The added count handles numbers below 1, because the remainder keeps
  // the sign: number 0 gives -1, then 5.
  const int dotIndex = ((region.number - 1) % count + count) % count;
  const double dotSize = kDotDiameter * s;
  const QRectF dot(plate.left() + kDotInset * s, plate.center().y() - dotSize / 2, dotSize, dotSize);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dots[size_t(dotIndex)].toQColor());
  painter.drawEllipse(dot);
  drawText(painter, QPointF(dot.right() + kDotTextGap * s, plate.center().y() - labelSize.height() / 2),
           region.label, pixelSize, QFont::Medium, Qt::white);
}

void drawLightPlate(QPainter& painter, const RegionPainter::Region& region, const RegionStyle& style,
                    double s) {
  const QString text = QStringLiteral("[") + QString::number(region.number) + QStringLiteral("] ") +
                       region.label;
  const double pixelSize = style.labelPixelSize * s;
  const QSizeF size = MarkupFonts::textSize(text, pixelSize, QFont::Medium);
  // The bottom edge is fixed and the top follows the text height: text 18 high at unit 1 starts 4
  // below the region. Unlike the dark plate, this one is drawn without a label too, as the number
  // alone.
  const QRectF plate(QPointF(region.rect.left(), region.rect.bottom() + kLightPlateDrop * s - size.height()),
                     size);
  painter.fillRect(plate, withAlpha(Qt::white, kLightPlateAlpha));
  drawText(painter, plate.topLeft(), text, pixelSize, QFont::Medium, region.color);
}

}  // namespace

const RegionStyle& RegionStyle::overlay() {
  static const RegionStyle style = [] {
    RegionStyle s;
    s.cornerRadius = 6;
    s.fillAlpha = 0.09;
    s.borderWidth = 2;
    s.spotlightBorderWidth = 1.5;
    s.haloWidth = 1;
    s.badgeDiameter = 24;
    s.badgeRing = true;
    s.numberPixelSize = 13;
    s.tag = Tag::darkPlateWithDot;
    s.labelPixelSize = 12;
    s.shadows = Shadows::stepped;
    return s;
  }();
  return style;
}

const RegionStyle& RegionStyle::displayImage() {
  static const RegionStyle style = [] {
    // Starts from the overlay's values, so a change there carries over to each field not set again
    // below.
    RegionStyle s = overlay();
    s.spotlightBorderWidth = 2;
    s.haloInSpotlight = true;
    s.badgeDiameter = 27;
    s.numberPixelSize = 15;
    s.labelPixelSize = 13;
    s.shadows = Shadows::blurred;
    return s;
  }();
  return style;
}

const RegionStyle& RegionStyle::agentCapture() {
  static const RegionStyle style = [] {
    // Starts from the struct's defaults, which leaves square corners and no halo, ring or shadow.
    RegionStyle s;
    s.fillAlpha = 0.15;
    s.borderAlpha = 0.8;
    s.borderWidth = 3;
    s.spotlightBorderWidth = 3;
    s.badgeDiameter = 28;
    s.badgeInset = 1.0 / 6;  // the badge's box starts a third of it outside the corner
    s.numberPixelSize = 16;
    s.tag = Tag::lightPlateWithNumber;
    s.labelPixelSize = 14;
    return s;
  }();
  return style;
}

void RegionPainter::paint(QPainter& painter, const Region& region, const RegionStyle& style,
                          double unit, bool spotlight) {
  painter.save();
  drawOutline(painter, region.rect, region.color, style, unit, spotlight);
  drawBadge(painter, region, style, unit);
  if (style.tag == RegionStyle::Tag::darkPlateWithDot)
    drawDarkPlate(painter, region, style, unit);
  else
    drawLightPlate(painter, region, style, unit);
  painter.restore();
}

}  // namespace vm
