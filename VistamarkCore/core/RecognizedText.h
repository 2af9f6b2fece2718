#pragma once
#include <QRectF>
#include <QString>

namespace vm {

// One recognized line.
struct RecognizedText {
  QString text;
  // Normalized image coordinates: 0..1 across width and height, origin at the bottom-left
  // corner, y growing upward (the recognizer's own convention, passed on unconverted).
  QRectF boundingBox;
  float confidence = 0;  // 0..1

  bool operator==(const RecognizedText&) const = default;
};

}  // namespace vm
