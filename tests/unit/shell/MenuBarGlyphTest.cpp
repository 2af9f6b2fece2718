/*
 * Renders the pin and recording glyphs and judges them by their pixels rather than against stored
 * pictures. A glyph is painted over a solid panel colour, the result is converted to luminance,
 * and the pixels that stand out enough are counted, so legibility becomes a number to compare with
 * a threshold. The geometry test measures the bare glyph instead, where transparency marks what
 * was left undrawn.
 */
#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

#include "TestEnvironment.h"
#include "app/MenuBarGlyph.h"

namespace vm {
namespace {

QImage over(const QImage& glyph, const QColor& background) {
  QImage panel(glyph.size(), QImage::Format_ARGB32_Premultiplied);
  panel.fill(background);
  QPainter painter(&panel);
  painter.drawImage(0, 0, glyph);
  return panel;
}

double luminance(const QColor& c) {
  // Undoes the sRGB curve before weighting, since contrast ratios are defined on linear light;
  // white comes out as 1 and black as 0.
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Pixels with a contrast ratio of at least 3:1 against the panel (the usual minimum for icons).
int contrastingPixels(const QImage& glyph, const QColor& background) {
  QImage panel = over(glyph, background);
  const double bg = luminance(background);
  int count = 0;
  for (int y = 0; y < panel.height(); ++y) {
    for (int x = 0; x < panel.width(); ++x) {
      double px = luminance(QColor(panel.pixel(x, y)));
      // The lighter value goes on top, so the ratio is at least 1 whichever side is brighter. On
      // white a pixel needs a luminance of at most 0.30 (1.05 / 0.35 = 3), on black at least 0.10
      // (0.15 / 0.05 = 3).
      double ratio = (std::max(px, bg) + 0.05) / (std::min(px, bg) + 0.05);
      if (ratio >= 3.0) ++count;
    }
  }
  return count;
}

QRect opaqueBounds(const QImage& image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Uniting with the initially null rectangle yields the pixel itself; a fully transparent
      // image leaves the result null, with width 0.
      if (qAlpha(image.pixel(x, y)) > 0) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

TEST(MenuBarGlyph, BothGlyphsReadOnLightAndDarkPanels) {
  const QColor panels[] = {QColor(Qt::white), QColor(0xee, 0xee, 0xee), QColor(0x30, 0x30, 0x30),
                           QColor(Qt::black)};
  // Integer division gives thresholds of 32, 48 and 57 pixels for these sizes.
  for (int size : {18, 22, 24}) {
    for (const QColor& panel : panels) {
      // At least a tenth of the icon's area stands out from the panel.
      EXPECT_GE(contrastingPixels(MenuBarGlyph::renderPin(size), panel), size * size / 10)
          << "pin " << size << " on " << panel.name().toStdString();
      EXPECT_GE(contrastingPixels(MenuBarGlyph::renderRecording(size), panel), size * size / 10)
          << "record " << size << " on " << panel.name().toStdString();
    }
  }
}

TEST(MenuBarGlyph, PinFillsItsDesignedAreaOfTheGrid) {
  QImage pin = MenuBarGlyph::renderPin(96);
  // For a person to look at: the glyphs on a light and a dark panel.
  QImage sheet(4 * 96, 96, QImage::Format_ARGB32_Premultiplied);
  // The four 96-pixel panels cover all 384 columns, so no uninitialised pixel of the sheet is
  // saved.
  QPainter painter(&sheet);
  painter.drawImage(0, 0, over(pin, QColor(0xee, 0xee, 0xee)));
  painter.drawImage(96, 0, over(pin, QColor(0x30, 0x30, 0x30)));
  painter.drawImage(192, 0, over(MenuBarGlyph::renderRecording(96), QColor(0xee, 0xee, 0xee)));
  painter.drawImage(288, 0, over(MenuBarGlyph::renderRecording(96), QColor(0x30, 0x30, 0x30)));
  painter.end();
  sheet.save(glimmerpad_test::artifactsDir() + "/menubar-glyphs.png");

  QRect bounds = opaqueBounds(pin);
  EXPECT_GE(bounds.left(), 15);
  EXPECT_LE(bounds.right(), 84);
  EXPECT_GE(bounds.top(), 10);
  EXPECT_LE(bounds.bottom(), 79);
  // Tilted: it spans most of the square both ways, not a thin upright stroke.
  EXPECT_GE(bounds.width(), 60);
  EXPECT_GE(bounds.height(), 60);
}

TEST(MenuBarGlyph, RecordingGlyphIsRed) {
  QImage glyph = MenuBarGlyph::renderRecording(24);
  QColor centre(glyph.pixel(12, 12));
  EXPECT_GT(centre.red(), 200);
  EXPECT_LT(centre.green(), 100);
  EXPECT_LT(centre.blue(), 100);
  EXPECT_FALSE(MenuBarGlyph::pin().isNull());
  EXPECT_FALSE(MenuBarGlyph::recording().isNull());
}

}  // namespace
}  // namespace vm
