#include "core/PngEncoder.h"

#include <QBuffer>
#include <QImageWriter>

namespace vm {

QByteArray encodePngFast(const QImage& image) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setQuality(90);  // Qt maps quality to zlib level; 90 is level 1, the fastest that compresses
  if (!writer.write(image)) return {};
  return bytes;
}

}  // namespace vm
