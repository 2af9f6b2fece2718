#pragma once
// Comparing pictures in the picture tests.
#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace pngtest {

// Largest difference of one channel between two images of the same size.
inline int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (int shift : {0, 8, 16, 24})
        largest = std::max(largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
    }
  }
  return largest;
}

}  // namespace pngtest
