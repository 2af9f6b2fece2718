#include "annotate/DisplayRendering.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "annotate/SnapshotGeometry.h"
#include "core/AnnotationRenderer.h"
#include "core/MarkerPalette.h"
#include "core/MarkupFonts.h"
#include "core/SpotlightBlur.h"

// Every length below is in points and multiplied by the unit s = max(scaleX, scaleY), so a
// region looks the same on a display of any pixel density.

namespace vm {
namespace {

constexpr double kCornerRadius = 6;
constexpr double kHaloOutset = 0.75;
constexpr double kHaloAlpha = 0.18;
constexpr double kHaloWidth = 1;
constexpr double kFillAlpha = 0.09;
constexpr double kBorderWidth = 2;
constexpr double kBadgeDiameter = 27;
constexpr double kBadgeRingInset = 1;
constexpr double kBadgeRingWidth = 2;
constexpr double kNumberPixelSize = 15;
constexpr double kLabelPixelSize = 13;
constexpr double kPlateGap = 6;           // between the region's bottom edge and the plate
constexpr double kPlateExtraWidth = 31;   // dot, paddings and gap around the label text
constexpr double kPlatePadding = 8;       // added to the text height
constexpr double kPlateMinTextHeight = 7;
constexpr double kDotDiameter = 7;
constexpr double kDotInset = 9;
constexpr double kDotTextGap = 6;

struct Shadow {
  double alpha;
  double blurRadius;
  double offsetDown;
};
constexpr Shadow kBadgeShadow{0.45, 3, 1};
constexpr Shadow kPlateShadow{0.3, 4, 1};

QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }

// A soft black copy of `shape`, lower by the offset, painted under the shape.
void drawShadow(QPainter& painter, const QPainterPath& shape, const Shadow& shadow, double s) {
  const double blur = shadow.blurRadius * s;
  const double margin = std::ceil(blur * 2) + 2;
  const QRect area = shape.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
  if (area.isEmpty()) return;
  QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) return;
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-area.topLeft());
    p.fillPath(shape, black(shadow.alpha));
  }
  // A blur radius covers about two standard deviations.
  layer = SpotlightBlur::blurOutside(layer, {}, blur / 2);
  painter.drawImage(QPointF(area.topLeft()) + QPointF(0, shadow.offsetDown * s), layer);
}

QPainterPath roundedRectPath(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

void drawRegion(QPainter& painter, const Marker& marker, const QRectF& r, double s,
                bool spotlight) {
  const double radius = kCornerRadius * s;
  const QColor color = marker.color.toQColor();

  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(black(kHaloAlpha), kHaloWidth * s));
  const double halo = kHaloOutset * s;
  painter.drawRoundedRect(r.adjusted(-halo, -halo, halo, halo), radius, radius);

  // Spotlight mode already sets the region apart by keeping it sharp.
  if (!spotlight) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(marker.color.withAlpha(kFillAlpha).toQColor());
    painter.drawRoundedRect(r, radius, radius);
  }

  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, kBorderWidth * s));
  painter.drawRoundedRect(r, radius, radius);

  // Badge on the region's top-left corner.
  const QPointF centre = r.topLeft();
  const double half = kBadgeDiameter * s / 2;
  const QRectF badge(centre - QPointF(half, half), QSizeF(2 * half, 2 * half));
  QPainterPath badgePath;
  badgePath.addEllipse(badge);
  drawShadow(painter, badgePath, kBadgeShadow, s);
  painter.fillPath(badgePath, color);
  const double inset = kBadgeRingInset * s;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(MarkerPalette::badgeRing().toQColor(), kBadgeRingWidth * s));
  painter.drawEllipse(badge.adjusted(inset, inset, -inset, -inset));

  const QString number = QString::number(marker.index);
  const QSizeF numberSize = MarkupFonts::textSize(number, kNumberPixelSize * s, QFont::Bold);
  MarkupFonts::setFont(painter, kNumberPixelSize * s, QFont::Bold);
  painter.setPen(Qt::white);
  MarkupFonts::drawText(painter, centre - QPointF(numberSize.width() / 2, numberSize.height() / 2),
                        number);

  if (marker.label.isEmpty()) return;
  // Label plate below the region.
  const QSizeF labelSize = MarkupFonts::textSize(marker.label, kLabelPixelSize * s, QFont::Medium);
  const QRectF plate(r.left(), r.bottom() + kPlateGap * s,
                     kPlateExtraWidth * s + labelSize.width(),
                     kPlatePadding * s + std::max(labelSize.height(), kPlateMinTextHeight * s));
  const QPainterPath platePath = roundedRectPath(plate, radius);
  drawShadow(painter, platePath, kPlateShadow, s);
  painter.fillPath(platePath, MarkerPalette::labelFill().toQColor());

  const auto& dots = MarkerPalette::dot();
  const int dotIndex = int(((marker.index - 1) % int(dots.size()) + int(dots.size())) % int(dots.size()));
  const double dotSize = kDotDiameter * s;
  const QRectF dot(plate.left() + kDotInset * s, plate.center().y() - dotSize / 2, dotSize, dotSize);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dots[size_t(dotIndex)].toQColor());
  painter.drawEllipse(dot);

  MarkupFonts::setFont(painter, kLabelPixelSize * s, QFont::Medium);
  painter.setPen(Qt::white);
  MarkupFonts::drawText(painter,
                        QPointF(dot.right() + kDotTextGap * s, plate.center().y() - labelSize.height() / 2),
                        marker.label);
}

}  // namespace

DisplayRendering::Result DisplayRendering::renderAnnotationsOnDisplay(
    const QImage& image, const QRectF& displayBounds, const std::vector<Marker>& markers,
    const std::vector<Annotation>& annotations, double scaleX, double scaleY,
    const Options& options) {
  const QPointF origin = displayBounds.topLeft();
  const double s = std::max(scaleX, scaleY);
  std::vector<QRectF> regions;
  for (const Marker& marker : markers)
    regions.push_back(SnapshotGeometry::mapRect(marker.rect, origin, scaleX, scaleY));

  QImage base = image;
  if (options.spotlight) {
    // The blur takes its clear rectangles bottom-left based, in image points.
    const double height = image.deviceIndependentSize().height();
    const double dpr = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    std::vector<QRectF> clear;
    for (const QRectF& r : regions)
      clear.emplace_back(r.x() / dpr, height - (r.y() + r.height()) / dpr, r.width() / dpr,
                         r.height() / dpr);
    const Blur& blur = options.blur ? options.blur : Blur(SpotlightBlur::blurOutside);
    base = blur(image, clear, options.spotlightSigma);
    // The blur hands back its input when it fails: that image must not pass for a blurred one.
    if (base.isNull() || base.size() != image.size() || base.cacheKey() == image.cacheKey())
      return {{}, Failure::blurFailed};
  }

  QImage canvas(image.size(), QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) return {{}, Failure::encodingFailed};
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    base.setDevicePixelRatio(1);
    painter.drawImage(QRectF(0, 0, canvas.width(), canvas.height()), base);
    for (size_t i = 0; i < markers.size(); ++i)
      drawRegion(painter, markers[i], regions[i], s, options.spotlight);
    const auto mapPoint = [&](const QPointF& p) {
      return SnapshotGeometry::mapPoint(p, origin, scaleX, scaleY);
    };
    for (const Annotation& annotation : annotations)
      AnnotationRenderer::draw(painter, annotation, mapPoint, s);
  }
  return {canvas, std::nullopt};
}

}  // namespace vm
