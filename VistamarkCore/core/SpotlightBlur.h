#pragma once
// Blurs an image everywhere except inside given rectangles, which stay sharp.
#include <QImage>
#include <QRectF>

#include <vector>

namespace vm {

class SpotlightBlur {
 public:
  // `clearRects` are in the image's own points (its pixel size divided by its device pixel
  // ratio), origin at the bottom-left corner, y up. `sigma` is the Gaussian's standard
  // deviation in pixels; the edges are blurred from their own pixels, never faded out.
  // Returns a new premultiplied ARGB image of the input's pixel size and device pixel ratio,
  // or the input itself when it has no pixels.
  static QImage blurOutside(const QImage& image, const std::vector<QRectF>& clearRects,
                            double sigma);
};

}  // namespace vm
