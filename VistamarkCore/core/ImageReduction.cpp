#include "core/ImageReduction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/WorkerPool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vm {
namespace {

// Weights are in 256ths: four 8-bit channels times a weight sum of 256 fit four 16-bit lanes
// of one 64-bit word, so a pixel is weighed with one multiplication.
constexpr uint32_t kWeightSum = 256;
// Output rows per piece of work: rows at a band's edges are reduced across by both bands.
constexpr int kRowsPerBand = 24;

// Which source pixels make each output pixel along one axis, and how much each counts: output
// `o` takes `taps` pixels from `first[o]` with `weights[o * taps + k]`.
struct Axis {
  int taps = 1;
  std::vector<int> first;
  std::vector<uint32_t> weights;
};

Axis axisFor(int source, int output) {
  const double scale = double(source) / double(output);
  Axis axis;
  axis.first.resize(size_t(output));
  for (int o = 0; o < output; ++o) {
    const double from = o * scale, to = std::min((o + 1) * scale, double(source));
    axis.taps = std::max(axis.taps, int(std::ceil(to - 1e-9)) - int(std::floor(from)));
  }
#if defined(__SSE2__)
  // Pixels are read two at a time.
  axis.taps += axis.taps % 2;
#endif
  axis.taps = std::min(axis.taps, source);
  axis.weights.assign(size_t(output) * size_t(axis.taps), 0);
  for (int o = 0; o < output; ++o) {
    const double from = o * scale, to = std::min((o + 1) * scale, double(source));
    const int begin = int(std::floor(from));
    const int end = std::min(source, int(std::ceil(to - 1e-9)));
    // Every output pixel reads `taps` pixels; near the far edge the window starts earlier and
    // the pixels before `begin` weigh nothing.
    const int first = std::min(begin, source - axis.taps);
    axis.first[size_t(o)] = first;
    uint32_t* weights = &axis.weights[size_t(o) * size_t(axis.taps)];
    uint32_t sum = 0;
    int largest = begin - first;
    for (int i = begin; i < end; ++i) {
      const double covered = std::min(to, double(i + 1)) - std::max(from, double(i));
      const uint32_t weight = uint32_t(std::lround(std::max(0.0, covered) / scale * kWeightSum));
      weights[i - first] = weight;
      sum += weight;
      if (weight > weights[largest]) largest = i - first;
    }
    // Rounding may miss the sum by a little: the largest share takes the difference, so a flat
    // colour stays exactly that colour.
    weights[largest] = weights[largest] + kWeightSum - sum;
  }
  return axis;
}

// A pixel's four channels in four 16-bit lanes.
inline uint64_t spread(uint32_t pixel) {
  const uint64_t p = pixel;
  return (p & 0xffu) | (p & 0xff00u) << 8 | (p & 0xff0000u) << 16 | (p & 0xff000000u) << 24;
}

// Lanes holding channel * 256 back to a pixel, rounded.
inline uint32_t gather(uint64_t lanes) {
  lanes += 0x0080008000800080ull;
  return uint32_t((lanes >> 8) & 0xffu) | uint32_t((lanes >> 16) & 0xff00u) |
         uint32_t((lanes >> 24) & 0xff0000u) | uint32_t((lanes >> 32) & 0xff000000u);
}

#if defined(__SSE2__)
// The across weights as the SSE2 loop multiplies them: for each pair of taps, the first weight in
// four 16-bit lanes and the second in the next four. Built once per picture, not per pixel.
struct alignas(16) WeightPair {
  uint16_t lanes[8];
};

std::vector<WeightPair> pairedWeights(const Axis& axis) {
  std::vector<WeightPair> paired(axis.weights.size() / 2);
  for (size_t i = 0; i < paired.size(); ++i) {
    for (int lane = 0; lane < 8; ++lane) paired[i].lanes[lane] = uint16_t(axis.weights[2 * i + size_t(lane / 4)]);
  }
  return paired;
}
#endif

// `paired` holds pairedWeights(axis) where the SSE2 loop runs (an even number of taps).
void reduceRow(const uint32_t* in, uint32_t* out, int width, const Axis& axis, const void* paired) {
  const int taps = axis.taps;
#if defined(__SSE2__)
  if (taps % 2 == 0) {
    // Two pixels in eight 16-bit lanes, weighed lane by lane; the halves are added at the end.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const WeightPair* weights = static_cast<const WeightPair*>(paired);
    const int pairs = taps / 2;
    for (int x = 0; x < width; ++x, weights += pairs) {
      const uint32_t* pixels = in + axis.first[size_t(x)];
      __m128i sum = zero;
      for (int k = 0; k < pairs; ++k) {
        const __m128i two = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + 2 * k)), zero);
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(two, _mm_load_si128(reinterpret_cast<const __m128i*>(weights + k))));
      }
      sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
      sum = _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
      out[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
    }
    return;
  }
#else
  (void)paired;
#endif
  for (int x = 0; x < width; ++x) {
    const uint32_t* pixels = in + axis.first[size_t(x)];
    const uint32_t* weights = &axis.weights[size_t(x) * size_t(taps)];
    uint64_t sum = 0;
    for (int k = 0; k < taps; ++k) sum += weights[k] * spread(pixels[k]);
    out[x] = gather(sum);
  }
}

// Output row from `taps` rows already reduced across, weighed by `weights`.
void reduceColumn(const uint32_t* const* rows, const uint32_t* weights, int taps, uint32_t* out, int width) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  for (; x + 4 <= width; x += 4) {
    __m128i low = zero, high = zero;
    for (int k = 0; k < taps; ++k) {
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
      const __m128i weight = _mm_set1_epi16(short(weights[k]));
      low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(four, zero), weight));
      high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(four, zero), weight));
    }
    low = _mm_srli_epi16(_mm_add_epi16(low, half), 8);
    high = _mm_srli_epi16(_mm_add_epi16(high, half), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
  }
#endif
  for (; x < width; ++x) {
    uint64_t sum = 0;
    for (int k = 0; k < taps; ++k) sum += weights[k] * spread(rows[k][x]);
    out[x] = gather(sum);
  }
}

}  // namespace

QImage reduceImage(const QImage& image, QSize size) {
  const QImage::Format format = image.format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) {
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  const int width = size.width(), height = size.height();
  if (width <= 0 || height <= 0 || width > image.width() || height > image.height()) return {};
  QImage reduced(size, format);
  if (reduced.isNull()) return {};
  const Axis across = axisFor(image.width(), width);
  const Axis down = axisFor(image.height(), height);
#if defined(__SSE2__)
  const std::vector<WeightPair> paired = pairedWeights(across);
  const void* pairedAcross = paired.data();
#else
  const void* pairedAcross = nullptr;
#endif
  // Row addresses are taken here: the workers only read and write pixels.
  uchar* const outBits = reduced.bits();
  const qsizetype outStride = reduced.bytesPerLine();
  const int bands = (height + kRowsPerBand - 1) / kRowsPerBand;
  WorkerPool::shared().run(bands, [&](int band) {
    const int top = band * kRowsPerBand, bottom = std::min(height, top + kRowsPerBand);
    // The source rows this band reads, each reduced across once.
    const int firstRow = down.first[size_t(top)];
    const int endRow = down.first[size_t(bottom - 1)] + down.taps;
    // Kept by each thread from call to call: a fresh buffer would be faulted in every time.
    thread_local std::vector<uint32_t> rows;
    rows.resize(size_t(endRow - firstRow) * size_t(width));
    for (int y = firstRow; y < endRow; ++y) {
      reduceRow(reinterpret_cast<const uint32_t*>(image.constScanLine(y)),
                &rows[size_t(y - firstRow) * size_t(width)], width, across, pairedAcross);
    }
    std::vector<const uint32_t*> taps(size_t(down.taps));
    std::vector<uint32_t> weights(size_t(down.taps));
    for (int y = top; y < bottom; ++y) {
      // Rows that weigh nothing (the padding to an even number of taps, the window's start near
      // the far edge) are left out: they add nothing to the sum.
      int used = 0;
      for (int k = 0; k < down.taps; ++k) {
        const uint32_t weight = down.weights[size_t(y) * size_t(down.taps) + size_t(k)];
        if (weight == 0) continue;
        taps[size_t(used)] = &rows[size_t(down.first[size_t(y)] + k - firstRow) * size_t(width)];
        weights[size_t(used++)] = weight;
      }
      reduceColumn(taps.data(), weights.data(), used, reinterpret_cast<uint32_t*>(outBits + y * outStride), width);
    }
  });
  return reduced;
}

}  // namespace vm
