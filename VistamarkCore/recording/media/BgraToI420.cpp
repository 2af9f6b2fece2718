/*
 * Turns a picture of 4-byte pixels into a full-size luma plane and two chroma planes of half the
 * width and height, ignoring the fourth byte. convertBgraToI420 takes the rows in pairs, because
 * each chroma sample covers a 2x2 block. Where SSE2 is compiled in, convertPairSse2 does blocks of
 * sixteen columns and returns the column from which convertPairScalar finishes the pair; otherwise
 * the scalar code does the whole width. Both use the same coefficients and rounding and must be
 * changed together, or a seam would show where one hands over to the other.
 */
#include "recording/media/BgraToI420.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vm {
namespace {

// BT.601, video range, in 8-bit fixed point (the coefficients the encoder's decoders assume).
inline uint8_t lumaOf(int r, int g, int b) { return uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }
// The coefficients add up to zero, so any grey gives exactly 128. Pure blue gives (112 * 255 +
// 128) >> 8 = 112, plus 128 = 240.
inline uint8_t blueDifferenceOf(int r, int g, int b) {
  return uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
inline uint8_t redDifferenceOf(int r, int g, int b) {
  return uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

inline uint32_t pixelAt(const uint8_t* row, int x) {
  uint32_t pixel;
  // memcpy because a row need not be aligned for 32-bit reads. On a little-endian machine blue
  // lands in the low byte, then green, then red.
  std::memcpy(&pixel, row + size_t(x) * 4, 4);
  return pixel;
}

// Columns [from, to) of two rows, two at a time.
void convertPairScalar(const uint8_t* top, const uint8_t* bottom, int from, int to, uint8_t* yTop,
                       uint8_t* yBottom, uint8_t* u, uint8_t* v) {
  // `from` and `to` must both be even: each step touches column x + 1 and writes chroma at x / 2.
  for (int x = from; x < to; x += 2) {
    int r = 0, g = 0, b = 0;
    const auto take = [&](const uint8_t* row, uint8_t* luma, int column) {
      const uint32_t pixel = pixelAt(row, column);
      const int pr = int(pixel >> 16) & 0xff, pg = int(pixel >> 8) & 0xff, pb = int(pixel) & 0xff;
      luma[column] = lumaOf(pr, pg, pb);
      r += pr;
      g += pg;
      b += pb;
    };
    take(top, yTop, x);
    take(top, yTop, x + 1);
    take(bottom, yBottom, x);
    take(bottom, yBottom, x + 1);
    // Adding 2 before the shift rounds the mean of four to nearest: 10, 10, 11, 11 sum to 42, and
    // 44 >> 2 = 11.
    u[x / 2] = blueDifferenceOf((r + 2) >> 2, (g + 2) >> 2, (b + 2) >> 2);
    v[x / 2] = redDifferenceOf((r + 2) >> 2, (g + 2) >> 2, (b + 2) >> 2);
  }
}

#if defined(__SSE2__)
// Eight pixels' channels, one 16-bit lane each.
struct Channels {
  __m128i b, g, r;
};

inline Channels load8(const uint8_t* pixels) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16));
  const __m128i mask = _mm_set1_epi32(0xff);
  const auto channel = [&](int shift) {
    // The pack saturates as signed, but masked values are at most 255, so they pass unchanged and
    // in pixel order, `low` first.
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, shift), mask),
                           _mm_and_si128(_mm_srli_epi32(high, shift), mask));
  };
  return {channel(0), channel(8), channel(16)};
}

// The sums stay below 65536, so 16-bit lanes hold them when read as unsigned.
inline __m128i luma8(const Channels& c) {
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(c.r, _mm_set1_epi16(66)), _mm_mullo_epi16(c.g, _mm_set1_epi16(129)));
  sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_mullo_epi16(c.b, _mm_set1_epi16(25)), _mm_set1_epi16(128)));
  // The shift must be logical: white sums to 56,228, which is negative as a signed lane. It gives
  // 219 + 16 = 235.
  return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

// The rounded means of the 2x2 blocks of sixteen columns of two rows: eight lanes.
inline __m128i blockMeans(__m128i topLeft, __m128i bottomLeft, __m128i topRight, __m128i bottomRight) {
  const __m128i ones = _mm_set1_epi16(1);
  // Top plus bottom is at most 510 per column; madd with ones then adds neighbouring columns,
  // giving four block sums per half.
  const __m128i left = _mm_madd_epi16(_mm_add_epi16(topLeft, bottomLeft), ones);
  const __m128i right = _mm_madd_epi16(_mm_add_epi16(topRight, bottomRight), ones);
  return _mm_srli_epi16(_mm_add_epi16(_mm_packs_epi32(left, right), _mm_set1_epi16(2)), 2);
}

// (kr·r + kg·g + kb·b + 128) >> 8, + 128: within ±28,700 before the shift, so signed 16 bits hold it.
inline __m128i difference8(__m128i r, __m128i g, __m128i b, short kr, short kg, short kb) {
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(kr)), _mm_mullo_epi16(g, _mm_set1_epi16(kg)));
  sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(kb)), _mm_set1_epi16(128)));
  // Here the shift must be arithmetic, as sums can be negative: -28,432 >> 8 = -112, plus 128 =
  // 16.
  return _mm_add_epi16(_mm_srai_epi16(sum, 8), _mm_set1_epi16(128));
}

// Sixteen columns at a time; returns where the scalar code takes over.
int convertPairSse2(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* yTop, uint8_t* yBottom,
                    uint8_t* u, uint8_t* v) {
  int x = 0;
  // Each round reads 64 bytes of both rows, so it runs only when sixteen whole columns remain.
  // Width 40 stops at x = 32, always an even column.
  for (; x + 16 <= width; x += 16) {
    const Channels t0 = load8(top + size_t(x) * 4), t1 = load8(top + size_t(x) * 4 + 32);
    const Channels b0 = load8(bottom + size_t(x) * 4), b1 = load8(bottom + size_t(x) * 4 + 32);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(yTop + x), _mm_packus_epi16(luma8(t0), luma8(t1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(yBottom + x), _mm_packus_epi16(luma8(b0), luma8(b1)));
    const __m128i r = blockMeans(t0.r, b0.r, t1.r, b1.r);
    const __m128i g = blockMeans(t0.g, b0.g, t1.g, b1.g);
    const __m128i b = blockMeans(t0.b, b0.b, t1.b, b1.b);
    const __m128i zero = _mm_setzero_si128();
    // Sixteen columns make eight chroma samples, so only the low 8 bytes are stored; a full store
    // would run past this block's share.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), _mm_packus_epi16(difference8(r, g, b, -38, -74, 112), zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_packus_epi16(difference8(r, g, b, 112, -94, -18), zero));
  }
  return x;
}
#endif

}  // namespace

void convertBgraToI420(const uint8_t* bgra, int stride, int width, int height, const I420Planes& out) {
  // Only whole row pairs are converted: with height 5, rows 0 to 3 are, and row 4 gets no output.
  for (int y = 0; y + 1 < height; y += 2) {
    const uint8_t* top = bgra + size_t(y) * stride;
    const uint8_t* bottom = top + stride;
    uint8_t* yTop = out.y + size_t(y) * out.yStride;
    uint8_t* yBottom = yTop + out.yStride;
    uint8_t* u = out.u + size_t(y / 2) * out.uStride;
    uint8_t* v = out.v + size_t(y / 2) * out.vStride;
    int x = 0;
#if defined(__SSE2__)
    x = convertPairSse2(top, bottom, width, yTop, yBottom, u, v);
#endif
    // Rounded down to even for the 2x2 blocks. With width 37, SSE2 does columns 0 to 31, this call
    // 32 to 35, and column 36 is not written.
    convertPairScalar(top, bottom, x, width & ~1, yTop, yBottom, u, v);
  }
}

}  // namespace vm
