/*
 * Converts an image without alpha directly and paints any other onto a white canvas.
 */
#include "platform/tesseract/ScreenPixels.h"

#include <QPainter>

namespace vm::screentext {

QImage opaqueRgb(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  QImage source = image;
  // At a ratio of 2 the image would be drawn half size, in one corner.
  source.setDevicePixelRatio(1);
  painter.drawImage(0, 0, source);
  painter.end();
  return flat;
}

}  // namespace vm::screentext
