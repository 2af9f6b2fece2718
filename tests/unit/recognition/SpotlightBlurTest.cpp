#include <gtest/gtest.h>

#include <QColor>

#include "core/SpotlightBlur.h"

using namespace vm;

namespace {

// Single-pixel black and white checks: blurred, every pixel turns grey, so a pixel that is
// still pure black or white was kept sharp.
QImage checkerboard(int w, int h, double devicePixelRatio = 1) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = ((x + y) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
  }
  image.setDevicePixelRatio(devicePixelRatio);
  return image;
}

bool isSharp(const QImage& original, const QImage& result, int x, int y) {
  return result.pixel(x, y) == original.pixel(x, y);
}

// The pixels a test expects sharp, top-left origin.
struct Expectation {
  const char* name;
  std::vector<QRectF> clearRectsInPoints;  // bottom-left origin
  std::vector<QRect> sharpPixels;          // top-left origin
};

void expectSharpExactlyIn(const QImage& original, const QImage& result, const Expectation& c) {
  int wrongInside = 0, wrongOutside = 0;
  for (int y = 0; y < original.height(); ++y) {
    for (int x = 0; x < original.width(); ++x) {
      bool inside = false;
      for (const QRect& r : c.sharpPixels) inside = inside || r.contains(x, y);
      const bool sharp = isSharp(original, result, x, y);
      if (inside && !sharp) ++wrongInside;
      if (!inside && sharp) ++wrongOutside;
    }
  }
  EXPECT_EQ(wrongInside, 0) << c.name << ": pixels that should be sharp were blurred";
  EXPECT_EQ(wrongOutside, 0) << c.name << ": pixels that should be blurred stayed sharp";
}

}  // namespace

TEST(SpotlightBlur, KeepsClearRectanglesSharpAtTwiceThePointSize) {
  // 400 × 300 pixels = 200 × 150 points. A rectangle at (10, 10) of 100 × 50 points counted
  // from the bottom-left covers pixels x 20..219 and, from the top, y 300-120 = 180..279.
  const QImage original = checkerboard(400, 300, 2.0);
  const Expectation cases[] = {
      {"offset rectangle", {QRectF(10, 10, 100, 50)}, {QRect(20, 180, 200, 100)}},
      {"two rectangles", {QRectF(10, 10, 100, 50), QRectF(150, 120, 20, 20)},
       {QRect(20, 180, 200, 100), QRect(300, 20, 40, 40)}},
      {"fractional edges grow to whole pixels", {QRectF(10.2, 10.2, 10.1, 10.1)},
       {QRect(20, 259, 21, 21)}},
      {"reaching past the right edge keeps its own place", {QRectF(180, 0, 50, 25)},
       {QRect(360, 250, 40, 50)}},
      {"wholly outside", {QRectF(300, 300, 10, 10)}, {}},
      {"no rectangles", {}, {}},
      {"covering the image", {QRectF(0, 0, 200, 150)}, {QRect(0, 0, 400, 300)}},
  };
  for (const auto& c : cases) {
    const QImage result = SpotlightBlur::blurOutside(original, c.clearRectsInPoints, 18);
    ASSERT_EQ(result.size(), original.size()) << c.name;
    EXPECT_EQ(result.devicePixelRatio(), 2.0) << c.name;
    EXPECT_EQ(result.deviceIndependentSize(), QSizeF(200, 150)) << c.name;
    expectSharpExactlyIn(original, result, c);
  }
}

TEST(SpotlightBlur, BlursWithAGaussianOfTheGivenSigma) {
  // A black-to-white step: a Gaussian blur rises from 10% to 90% over 2.563 sigma.
  QImage step(300, 40, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < step.height(); ++y) {
    for (int x = 0; x < step.width(); ++x) step.setPixel(x, y, x < 150 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  }
  for (double sigma : {4.0, 18.0}) {
    const QImage result = SpotlightBlur::blurOutside(step, {}, sigma);
    double rise10 = -1, rise90 = -1;
    for (int x = 1; x < result.width(); ++x) {
      const int a = qRed(result.pixel(x - 1, 20)), b = qRed(result.pixel(x, 20));
      if (rise10 < 0 && b >= 25.5) rise10 = x - 1 + (25.5 - a) / double(std::max(b - a, 1));
      if (rise90 < 0 && b >= 229.5) rise90 = x - 1 + (229.5 - a) / double(std::max(b - a, 1));
    }
    EXPECT_NEAR(rise90 - rise10, 2.563 * sigma, 0.08 * 2.563 * sigma) << "sigma " << sigma;
    EXPECT_NEAR((rise10 + rise90) / 2, 149.5, 1.0) << "sigma " << sigma;
  }
}

TEST(SpotlightBlur, EdgesAreBlurredFromTheirOwnPixels) {
  // A uniform image stays exactly uniform, borders included: nothing fades toward transparency.
  QImage solid(120, 80, QImage::Format_ARGB32_Premultiplied);
  solid.fill(QColor(200, 30, 60));
  const QImage result = SpotlightBlur::blurOutside(solid, {}, 18);
  for (QPoint p : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 79), QPoint(119, 79), QPoint(60, 40)}) {
    EXPECT_EQ(result.pixel(p), qRgb(200, 30, 60)) << p.x() << "," << p.y();
  }
}

TEST(SpotlightBlur, ReturnsANewImageOrTheInputWhenItHasNoPixels) {
  const QImage original = checkerboard(64, 32);
  const QImage sharp = SpotlightBlur::blurOutside(original, {QRectF(0, 0, 64, 32)}, 18);
  EXPECT_EQ(sharp, original);
  EXPECT_NE(sharp.constBits(), original.constBits());

  const QImage empty;
  EXPECT_TRUE(SpotlightBlur::blurOutside(empty, {QRectF(0, 0, 10, 10)}, 18).isNull());
  // A sigma that is not a positive number leaves the pixels as they are.
  EXPECT_EQ(SpotlightBlur::blurOutside(original, {}, 0), original);
  EXPECT_EQ(SpotlightBlur::blurOutside(original, {}, std::nan("")), original);
  // One far wider than the image still gives an image, evenly grey.
  const QImage wide = SpotlightBlur::blurOutside(original, {}, 1e9);
  EXPECT_NEAR(qRed(wide.pixel(10, 10)), 128, 2);
}
