#include "annotate/DisplayRendering.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "annotate/SnapshotGeometry.h"
#include "core/AnnotationRenderer.h"
#include "core/RegionPainter.h"
#include "core/SpotlightBlur.h"

namespace vm {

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
    // Lengths are in points, times s: a region looks the same on a display of any density.
    for (size_t i = 0; i < markers.size(); ++i) {
      RegionPainter::paint(painter,
                           {regions[i], markers[i].color.toQColor(), markers[i].index, markers[i].label},
                           RegionStyle::displayImage(), s, options.spotlight);
    }
    const auto mapPoint = [&](const QPointF& p) {
      return SnapshotGeometry::mapPoint(p, origin, scaleX, scaleY);
    };
    for (const Annotation& annotation : annotations)
      AnnotationRenderer::draw(painter, annotation, mapPoint, s);
  }
  return {canvas, std::nullopt};
}

}  // namespace vm
