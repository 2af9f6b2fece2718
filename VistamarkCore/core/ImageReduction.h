#pragma once
// Reduces a picture by averaging the area each new pixel covers (a box filter with fractional
// edges), on the shared workers in bands of rows. For the reply copies of captures, made on every
// call while an agent waits.
#include <QImage>
#include <QSize>

namespace vm {

// `image` at `size`, which is no larger than the image in either direction and not empty.
// Opaque and premultiplied 32-bit pictures are reduced here; others by Qt's smooth scaling. A null
// image when the result cannot be allocated.
QImage reduceImage(const QImage& image, QSize size);

}  // namespace vm
