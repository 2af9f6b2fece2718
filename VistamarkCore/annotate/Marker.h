#pragma once
// One numbered region the person drags on the overlay, with its note and, after a submit, the
// window, display and recognized text attributed to it. Rectangles are global points, y down.
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/Annotation.h"
#include "core/Color.h"

namespace vm {

struct Marker {
  QUuid id;
  QRectF rect;         // standardized: width and height never negative
  QString label;       // "" when there is none
  Color color;         // an entry of MarkerPalette::border()
  int index = 0;       // 1-based badge number: position in the list plus one
  std::optional<QRectF> windowRelativeRect;
  std::optional<QString> windowAppName;
  std::optional<QRectF> windowBounds;
  std::optional<uint32_t> displayId;
  std::optional<QRectF> displayBounds;
  std::optional<QString> recognizedText;

  using CornerHandle = std::pair<Annotation::Handle, QPointF>;
  // topLeft, topRight, bottomLeft, bottomRight (top is the smaller y).
  std::array<CornerHandle, 4> cornerHandles() const;
  // The corner within `tolerance` of `point`; ties keep the earlier corner.
  std::optional<Annotation::Handle> cornerHandle(QPointF point, double tolerance) const;
  // Whether `point` lies in the band of half-width `tolerance` around the edge of `rect`.
  bool isOnBorder(QPointF point, double tolerance) const;
  // `rect` after dragging one of its corners to `point`, against the opposite corner.
  static QRectF reshapedRect(const QRectF& rect, Annotation::Handle handle, QPointF point);
};

}  // namespace vm
