// Reply copies are reduced by averaging areas on several threads: a flat colour stays exact, a
// 2:1 reduction is the mean of each 2x2 block, fractional ratios keep sizes and stay close to
// Qt's smooth scaling, and bands of rows join without seams.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>

#include "core/ImageReduction.h"
#include "PixelDifference.h"

namespace {

QImage noise(int width, int height, QImage::Format format) {
  QImage image(width, height, format);
  uint32_t state = 7;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      // Smooth gradients with some noise, as in a screen's text and pictures.
      const int r = (x * 255 / width + int(state >> 28)) & 0xff, g = (y * 255 / height) & 0xff,
                b = int(state >> 24);
      row[x] = qRgb(r, g, b);
    }
  }
  return image;
}


TEST(ImageReduction, FlatColourStaysExact) {
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    QImage image(1920, 1080, format);
    image.fill(QColor(12, 200, 77, format == QImage::Format_RGB32 ? 255 : 128));
    const QImage reduced = vm::reduceImage(image, {1024, 576});
    ASSERT_EQ(reduced.size(), QSize(1024, 576));
    EXPECT_EQ(reduced.format(), format);
    for (int y : {0, 23, 24, 575}) {
      for (int x : {0, 511, 1023}) EXPECT_EQ(reduced.pixel(x, y), image.pixel(0, 0)) << x << "," << y;
    }
  }
}

TEST(ImageReduction, HalvingAveragesEachBlock) {
  const QImage image = noise(64, 100, QImage::Format_RGB32);
  const QImage reduced = vm::reduceImage(image, {32, 50});
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb p[4] = {image.pixel(2 * x, 2 * y), image.pixel(2 * x + 1, 2 * y), image.pixel(2 * x, 2 * y + 1),
                         image.pixel(2 * x + 1, 2 * y + 1)};
      const int red = (qRed(p[0]) + qRed(p[1]) + qRed(p[2]) + qRed(p[3]) + 2) / 4;
      const int blue = (qBlue(p[0]) + qBlue(p[1]) + qBlue(p[2]) + qBlue(p[3]) + 2) / 4;
      // Two roundings (across, then down) may each move a channel by half a step.
      EXPECT_LE(std::abs(qRed(reduced.pixel(x, y)) - red), 1) << x << "," << y;
      EXPECT_LE(std::abs(qBlue(reduced.pixel(x, y)) - blue), 1) << x << "," << y;
    }
  }
}

TEST(ImageReduction, FractionalRatiosStayCloseToSmoothScaling) {
  struct Case {
    QSize from, to;
  };
  for (const Case& c : {Case{{1920, 1080}, {1024, 576}}, Case{{1000, 3000}, {341, 1024}}, Case{{1025, 77}, {1024, 76}},
                        Case{{3, 500}, {1, 173}}}) {
    const QImage image = noise(c.from.width(), c.from.height(), QImage::Format_RGB32);
    const QImage reduced = vm::reduceImage(image, c.to);
    ASSERT_EQ(reduced.size(), c.to);
    const QImage qt = image.scaled(c.to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Both average the covered area; they differ only in rounding.
    EXPECT_LE(pngtest::largestDifference(reduced, qt), 3) << c.from.width() << "x" << c.from.height();
    // Opaque stays opaque.
    for (int y = 0; y < reduced.height(); y += 7) EXPECT_EQ(qAlpha(reduced.pixel(reduced.width() - 1, y)), 255);
  }
}

TEST(ImageReduction, RefusesToEnlargeAndPassesOtherFormatsToQt) {
  const QImage image = noise(100, 80, QImage::Format_RGB32);
  EXPECT_TRUE(vm::reduceImage(image, {101, 80}).isNull());
  EXPECT_TRUE(vm::reduceImage(image, {0, 10}).isNull());
  const QImage rgb888 = image.convertToFormat(QImage::Format_RGB888);
  EXPECT_EQ(vm::reduceImage(rgb888, {50, 40}).size(), QSize(50, 40));
}

}  // namespace
