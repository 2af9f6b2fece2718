// The fast PNG encoder: what it writes decodes to exactly the pixels it was given.
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "core/PngEncoder.h"
#include "PixelDifference.h"

namespace {

QImage noisyImage(int width, int height, QImage::Format format, bool translucent) {
  QImage image(width, height, QImage::Format_ARGB32);
  QRandomGenerator random(width * 7919 + height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Runs of flat colour, gradients and noise, as on a screen.
      uint32_t rgb = x < width / 3   ? 0x336699
                     : x < width / 2 ? static_cast<uint32_t>((x * 255 / width) << 16 | (y & 0xff))
                                     : random.generate() & 0xffffff;
      uint32_t a = translucent ? (x * 37 + y) & 0xff : 0xff;
      image.setPixel(x, y, a << 24 | rgb);
    }
  }
  return image.convertToFormat(format);
}

// A screen as captures show it: flat colour, a block, lines of text that repeat further down
// than the compressor's window reaches for wide pictures.
QImage screenImage(int width, int height, QImage::Format format = QImage::Format_RGB32,
                   QRgb background = 0xfff0f0f0) {
  QImage image(width, height, format);
  image.fill(background);
  QPainter painter(&image);
  painter.fillRect(width / 3, height / 4, width / 5 + 1, height / 3 + 1, QColor(30, 90, 200));
  for (int y = 2; y + 12 < height; y += 14)
    painter.drawText(4, y + 11, QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789"));
  return image;
}


// Colour type byte of the IHDR chunk: 2 = RGB, 6 = RGBA.
int colourType(const QByteArray& png) { return png.size() > 25 ? png.at(25) : -1; }

TEST(PngEncoder, DecodesToTheSamePixels) {
  struct Row {
    const char* name;
    QImage image;
    int colourType;
    int tolerance = 0;  // premultiplied pixels come back to straight alpha with rounding
  } rows[] = {
      {"opaque screen, many strips", noisyImage(1920, 1080, QImage::Format_RGB32, false), 2},
      {"rows not divisible by strips", noisyImage(333, 1001, QImage::Format_RGB32, false), 2},
      {"one pixel", noisyImage(1, 1, QImage::Format_RGB32, false), 2},
      {"one column", noisyImage(1, 300, QImage::Format_RGB32, false), 2},
      {"one row", noisyImage(300, 1, QImage::Format_RGB32, false), 2},
      {"translucent keeps alpha", noisyImage(200, 150, QImage::Format_ARGB32, true), 6},
      {"premultiplied input", noisyImage(64, 64, QImage::Format_ARGB32_Premultiplied, true), 6, 1},
      {"premultiplied but opaque", noisyImage(300, 200, QImage::Format_ARGB32_Premultiplied, false), 2},
      {"alpha channel but opaque", noisyImage(200, 100, QImage::Format_ARGB32, false), 2},
      {"other format", noisyImage(120, 80, QImage::Format_RGB888, false), 2},
      {"screen, many strips", screenImage(1920, 1080), 2},
      {"screen, odd width", screenImage(1023, 577), 2},
      {"screen wider than the compressor's window", screenImage(11000, 40), 2},
      {"one colour", screenImage(64, 64).copy(0, 0, 8, 8), 2},
      {"translucent screen, rows that repeat", screenImage(700, 300, QImage::Format_ARGB32, 0x80204060), 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QByteArray png = vm::encodePngFast(row.image);
    ASSERT_FALSE(png.isEmpty());
    EXPECT_EQ(colourType(png), row.colourType);
    QImage decoded = QImage::fromData(png, "PNG");
    ASSERT_EQ(decoded.size(), row.image.size());
    const QImage expected = row.image.convertToFormat(QImage::Format_ARGB32);
    EXPECT_LE(pngtest::largestDifference(decoded.convertToFormat(QImage::Format_ARGB32), expected),
              row.tolerance);
  }
}

TEST(PngEncoder, NullImageGivesNothing) { EXPECT_TRUE(vm::encodePngFast(QImage()).isEmpty()); }

}  // namespace
