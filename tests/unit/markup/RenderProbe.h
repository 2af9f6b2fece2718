#pragma once
// Renders markup into a transparent image and reads single pixels back.
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <functional>

#include "core/Annotation.h"
#include "core/AnnotationRenderer.h"

namespace markup_test {

inline QImage render(QSize size, const std::function<void(QPainter&)>& paint) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paint(painter);
  painter.end();
  return image;
}

// Model points straight into image pixels, `scale` pixels per point.
inline vm::AnnotationRenderer::MapPoint scaledBy(double scale) {
  return [scale](const QPointF& p) { return p * scale; };
}

inline QImage renderShape(const vm::Annotation& a, double scale = 1, QSize size = {300, 300}) {
  return render(size, [&](QPainter& p) { vm::AnnotationRenderer::draw(p, a, scaledBy(scale), scale); });
}

inline int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

// The pixel's colour with its alpha undone.
inline QColor colorAt(const QImage& image, int x, int y) {
  return QColor::fromRgba(image.pixel(x, y)).toRgb();
}

// Equal within one unit per channel (alpha undone rounds).
inline bool sameColor(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
         std::abs(a.blue() - b.blue()) <= 1;
}

}  // namespace markup_test
