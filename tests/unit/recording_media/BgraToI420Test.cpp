#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <random>
#include <vector>

#include "recording/media/BgraToI420.h"

using namespace vm;

namespace {

// BT.601 video range in floating point, written from the standard's figures rather than the
// converter's fixed point.
double luma(double r, double g, double b) { return 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255; }
double blueDifference(double r, double g, double b) { return 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255; }
double redDifference(double r, double g, double b) { return 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255; }

struct Converted {
  std::vector<uint8_t> y, u, v;
  int yStride = 0, chromaStride = 0;
};

// Planes with a few spare bytes at each row's end, so that writing past a row shows.
Converted convert(const QImage& image, int width, int height) {
  Converted out;
  out.yStride = width + 7;
  out.chromaStride = width / 2 + 5;
  out.y.assign(size_t(out.yStride) * height, 0xee);
  out.u.assign(size_t(out.chromaStride) * (height / 2), 0xee);
  out.v.assign(size_t(out.chromaStride) * (height / 2), 0xee);
  convertBgraToI420(image.constBits(), int(image.bytesPerLine()), width, height,
                    {out.y.data(), out.u.data(), out.v.data(), out.yStride, out.chromaStride, out.chromaStride});
  return out;
}

}  // namespace

// Random pixels (channels that differ in every lane) at widths around the sixteen columns the
// vector code takes at once, with rows padded past their pixels: every sample against the
// standard, chroma from each 2x2 block's mean, and nothing written outside the planes' pixels.
TEST(BgraToI420, EverySampleIsTheStandardsValueOfItsPixelOrBlock) {
  struct Case {
    const char* name;
    int imageWidth, imageHeight;  // the source image
    int width, height;            // what is converted
  };
  const Case cases[] = {
      {"the smallest block", 2, 2, 2, 2},
      {"one vector's width", 16, 2, 16, 2},
      {"a vector and a scalar block", 18, 4, 18, 4},
      {"two vectors and a scalar block", 34, 6, 34, 6},
      {"an odd last column and row left out", 35, 7, 34, 6},
      {"a row padded past its pixels", 100, 10, 98, 10},
      {"a 1080p frame", 1920, 1080, 1920, 1080},
  };
  std::mt19937 random(43);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(c.imageWidth, c.imageHeight, QImage::Format_ARGB32);
    for (int y = 0; y < c.imageHeight; ++y)
      for (int x = 0; x < c.imageWidth; ++x) image.setPixel(x, y, random());  // alpha too: it is ignored
    const Converted out = convert(image, c.width, c.height);
    int worstLuma = 0, worstChroma = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const QRgb p = image.pixel(x, y);
        const int expected = int(std::lround(luma(qRed(p), qGreen(p), qBlue(p))));
        worstLuma = std::max(worstLuma, std::abs(out.y[size_t(y) * out.yStride + x] - expected));
      }
      for (int x = c.width; x < out.yStride; ++x) ASSERT_EQ(out.y[size_t(y) * out.yStride + x], 0xee);
    }
    for (int y = 0; y < c.height / 2; ++y) {
      for (int x = 0; x < c.width / 2; ++x) {
        double r = 0, g = 0, b = 0;
        for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
          const QRgb p = image.pixel(2 * x + d.x(), 2 * y + d.y());
          r += qRed(p) / 4.0;
          g += qGreen(p) / 4.0;
          b += qBlue(p) / 4.0;
        }
        const size_t at = size_t(y) * out.chromaStride + x;
        worstChroma = std::max({worstChroma, std::abs(out.u[at] - int(std::lround(blueDifference(r, g, b)))),
                                std::abs(out.v[at] - int(std::lround(redDifference(r, g, b))))});
      }
      for (int x = c.width / 2; x < out.chromaStride; ++x) {
        ASSERT_EQ(out.u[size_t(y) * out.chromaStride + x], 0xee);
        ASSERT_EQ(out.v[size_t(y) * out.chromaStride + x], 0xee);
      }
    }
    // The fixed point of 8-bit coefficients is off by at most one step (two for chroma, whose
    // coefficients lose more in 8 bits).
    EXPECT_LE(worstLuma, 1);
    EXPECT_LE(worstChroma, 2);
  }
}

// The ends of the range: black and white at video levels, and the primaries' extremes of chroma.
TEST(BgraToI420, PureColoursGiveVideoRangeLevels) {
  struct Case {
    const char* name;
    QRgb colour;
    int y, u, v;
  };
  const Case cases[] = {
      {"black", qRgb(0, 0, 0), 16, 128, 128},
      {"white", qRgb(255, 255, 255), 235, 128, 128},
      {"blue", qRgb(0, 0, 255), 41, 240, 110},
      {"red", qRgb(255, 0, 0), 82, 90, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(32, 2, QImage::Format_RGB32);
    image.fill(c.colour);
    const Converted out = convert(image, 32, 2);
    EXPECT_NEAR(out.y[31], c.y, 1);
    EXPECT_NEAR(out.u[15], c.u, 1);
    EXPECT_NEAR(out.v[15], c.v, 1);
  }
}
