#pragma once
#include <QPointF>
#include <QString>

#include <cstdint>
#include <optional>

namespace vm {

// One stored annotation: its points both absolute (global points) and normalized to its display.
struct StrokeRecord {
  QString id;         // canonical upper-case UUID
  QString kind;       // "arrow", "box", "ellipse", "highlight", "text", "image"
  QString colorHex;   // "#RRGGBB"
  double strokeWidth = 0;
  QString text;
  QString label;
  std::optional<QString> imageFile;  // "img-<id>.png", image strokes only
  double rotation = 0;               // radians
  QString role = QStringLiteral("human");  // "human", "agent" or "review"
  bool removed = false;                     // deleted during a review, kept in the record
  QPointF startAbs;
  QPointF endAbs;
  QPointF startNorm;
  QPointF endNorm;
  std::optional<int64_t> displayIndex;
  int64_t zOrder = 0;  // 0 at the bottom
  std::optional<int64_t> timestampMs;

  bool operator==(const StrokeRecord&) const = default;
};

}  // namespace vm
