#pragma once
// Where global points land in a display capture and in a region crop. Captures and crops are
// QImages: origin at the top-left corner, y growing down, like global points, so a point maps by
// moving the origin and scaling each axis; no flip is needed.
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <optional>

namespace vm {

class SnapshotGeometry {
 public:
  SnapshotGeometry() = delete;

  // `point` relative to `origin`, scaled to image pixels.
  static QPointF mapPoint(QPointF point, QPointF origin, double scaleX, double scaleY);
  // `rect` relative to `origin`, scaled to image pixels. Nothing is rounded or clamped.
  static QRectF mapRect(const QRectF& rect, QPointF origin, double scaleX, double scaleY);
  // The pixel size of a crop canvas of `size` capture pixels: each side rounded to the nearest
  // pixel. Nothing when a side comes to less than one pixel or is not a number.
  static std::optional<QSize> cropPixelSize(QSizeF size);
};

}  // namespace vm
