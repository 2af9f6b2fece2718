#include "core/SpotlightBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/WorkerPool.h"

namespace vm {
namespace {

// Three box blurs in a row come within a few percent of a Gaussian. Box widths after
// W. M. Wells, "Efficient synthesis of Gaussian filters by cascaded uniform filters" (1986).
std::array<int, 3> boxRadii(double sigma) {
  if (!std::isfinite(sigma) || sigma <= 0) return {0, 0, 0};
  sigma = std::min(sigma, 1.0e5);  // wider than any image; keeps the sums in range
  constexpr int n = 3;
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  // In doubles: lower² passes int's range at the widest sigma.
  const double low = lower;
  const double m = (12 * sigma * sigma - n * low * low - 4.0 * n * low - 3 * n) / (-4.0 * low - 4);
  const int smallerCount = int(std::lround(m));
  std::array<int, 3> radii{};
  for (int i = 0; i < n; ++i) radii[i] = ((i < smallerCount ? lower : upper) - 1) / 2;
  return radii;
}

// 2^32 / (2r + 1). A window sum is at most 255 (2r + 1), so sum × this stays below 2^40.
uint64_t reciprocal(int r) { return (uint64_t(1) << 32) / uint64_t(2 * r + 1); }

// A box mean of radius r over `count` pixels spaced `step` apart, with the ends clamped
// (pixels beyond an end repeat the end pixel). All four channels at once.
struct BoxLine {
  int r;
  uint64_t scale;  // 2^32 / (2r + 1), so the mean is a multiply and a shift

  explicit BoxLine(int radius) : r(radius), scale(reciprocal(radius)) {}

  void run(const uint8_t* in, uint8_t* out, int count, ptrdiff_t step) const {
    auto at = [&](int i) { return in + ptrdiff_t(std::clamp(i, 0, count - 1)) * step; };
    uint32_t sum[4] = {0, 0, 0, 0};
    // Window at position 0: r copies of the first pixel, pixels 0..min(r, count-1), and
    // copies of the last pixel for what lies beyond the end.
    const int inside = std::min(r, count - 1);
    for (int c = 0; c < 4; ++c) {
      sum[c] = uint32_t(r) * at(0)[c];
      if (r > count - 1) sum[c] += uint32_t(r - (count - 1)) * at(count - 1)[c];
    }
    for (int i = 0; i <= inside; ++i) {
      for (int c = 0; c < 4; ++c) sum[c] += at(i)[c];
    }
    for (int i = 0; i < count; ++i) {
      uint8_t* o = out + ptrdiff_t(i) * step;
      const uint8_t* add = at(i + r + 1);
      const uint8_t* drop = at(i - r);
      for (int c = 0; c < 4; ++c) {
        o[c] = uint8_t((uint64_t(sum[c]) * scale + (uint64_t(1) << 31)) >> 32);
        sum[c] += add[c];
        sum[c] -= drop[c];
      }
    }
  }
};

// One image's pixels as the blur passes see them: rows of 4-byte premultiplied ARGB.
struct Plane {
  uint8_t* bits;
  ptrdiff_t stride;  // bytes per row
  int width;
  int height;
  uint8_t* row(int y) const { return bits + ptrdiff_t(y) * stride; }
};

// Vertical box mean over the columns [x0, x1) of a whole image, row by row so that memory is
// read in order: one running sum per column and channel.
void boxColumns(const Plane& in, const Plane& out, int x0, int x1, int r) {
  const int h = in.height;
  const int w = x1 - x0;
  if (w <= 0) return;
  const uint64_t scale = reciprocal(r);
  auto row = [&](int y) { return in.row(std::clamp(y, 0, h - 1)) + x0 * 4; };
  std::vector<uint32_t> sum(size_t(w) * 4, 0);
  const int inside = std::min(r, h - 1);
  for (int i = 0; i < w * 4; ++i) {
    sum[i] = uint32_t(r) * row(0)[i];
    if (r > h - 1) sum[i] += uint32_t(r - (h - 1)) * row(h - 1)[i];
  }
  for (int y = 0; y <= inside; ++y) {
    const uint8_t* p = row(y);
    for (int i = 0; i < w * 4; ++i) sum[i] += p[i];
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* o = out.row(y) + x0 * 4;
    const uint8_t* add = row(y + r + 1);
    const uint8_t* drop = row(y - r);
    for (int i = 0; i < w * 4; ++i) {
      o[i] = uint8_t((uint64_t(sum[i]) * scale + (uint64_t(1) << 31)) >> 32);
      sum[i] += add[i];
      sum[i] -= drop[i];
    }
  }
}

// Gaussian blur of a premultiplied ARGB image, edges clamped. Bands of rows, then of columns,
// are shared out among the workers; the vertical passes start once every row is done.
QImage gaussianBlur(const QImage& source, double sigma) {
  const auto radii = boxRadii(sigma);
  QImage first = source.copy();
  if (radii == std::array<int, 3>{0, 0, 0}) return first;
  QImage second(first.size(), first.format());
  if (first.isNull() || second.isNull()) return {};
  // Raw pointers taken once: the workers must not call QImage's detaching accessors.
  const Plane a{first.bits(), first.bytesPerLine(), first.width(), first.height()};
  const Plane b{second.bits(), second.bytesPerLine(), second.width(), second.height()};
  const int w = a.width;
  const int h = a.height;
  // Small images are not worth splitting.
  const int bands = int(std::clamp<long long>((long long)w * h / 65536, 1, 32));
  // a -> b -> a -> b along rows, a band of rows per piece, on the shared workers.
  WorkerPool::shared().run(bands, [&](int t) {
    const int y0 = h * t / bands, y1 = h * (t + 1) / bands;
    const BoxLine p0(radii[0]), p1(radii[1]), p2(radii[2]);
    for (int y = y0; y < y1; ++y) {
      p0.run(a.row(y), b.row(y), w, 4);
      p1.run(b.row(y), a.row(y), w, 4);
      p2.run(a.row(y), b.row(y), w, 4);
    }
  });
  // b -> a -> b -> a along columns, once every row is done.
  WorkerPool::shared().run(bands, [&](int t) {
    const int x0 = w * t / bands, x1 = w * (t + 1) / bands;
    boxColumns(b, a, x0, x1, radii[0]);
    boxColumns(a, b, x0, x1, radii[1]);
    boxColumns(b, a, x0, x1, radii[2]);
  });
  return first;
}

// The pixels (top-left origin) that a bottom-left based rectangle in points covers: whole
// pixels, clipped to the image. Empty when it lies outside or is not a number.
QRect clearPixelRect(const QRectF& rectInPoints, QSize pixels, QSizeF points) {
  const QRectF r = rectInPoints.normalized();
  const double sx = pixels.width() / points.width();
  const double sy = pixels.height() / points.height();
  const double px = r.x() * sx, py = r.y() * sy, pw = r.width() * sx, ph = r.height() * sy;
  // Bottom-up to top-down: the top edge is H - (y + height).
  const double top = pixels.height() - (py + ph);
  const double values[] = {px, top, px + pw, top + ph};
  for (double v : values) {
    if (!std::isfinite(v)) return {};
  }
  const double left = std::clamp(std::floor(px), 0.0, double(pixels.width()));
  const double right = std::clamp(std::ceil(px + pw), 0.0, double(pixels.width()));
  const double upper = std::clamp(std::floor(top), 0.0, double(pixels.height()));
  const double lower = std::clamp(std::ceil(top + ph), 0.0, double(pixels.height()));
  if (right <= left || lower <= upper) return {};
  return QRect(int(left), int(upper), int(right - left), int(lower - upper));
}

}  // namespace

QImage SpotlightBlur::blurOutside(const QImage& image, const std::vector<QRectF>& clearRects,
                                  double sigma) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return image;
  QImage sharp = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (sharp.isNull()) return image;
  QImage result = gaussianBlur(sharp, sigma);
  if (result.isNull()) return image;

  const QSizeF points = image.deviceIndependentSize();
  for (const QRectF& rect : clearRects) {
    // A rectangle reaching past the image keeps the part inside at its own place.
    const QRect clear = clearPixelRect(rect, sharp.size(), points);
    if (clear.isEmpty()) continue;
    for (int y = clear.top(); y <= clear.bottom(); ++y) {
      std::memcpy(result.scanLine(y) + clear.left() * 4, sharp.constScanLine(y) + clear.left() * 4,
                  size_t(clear.width()) * 4);
    }
  }
  result.setDevicePixelRatio(image.devicePixelRatio());
  return result;
}

}  // namespace vm
