#pragma once
// Pictures drawn for the tests of cutting screen images into text lines, and what those tests
// expect of the lines found.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <utility>

#include "DrawnText.h"
#include "screentext/ScreenTextPreparation.h"

namespace preparation_test {

using vm::ScreenTextPreparation;

using recognition_test::sans;

// `text` drawn at `baseline` (x, y) in `colour`; returns the rectangle its ink covers.
inline QRect drawText(QImage& image, QPoint baseline, const QString& text, QColor colour, int pixels = 13) {
  QPainter painter(&image);
  painter.setFont(sans(pixels));
  painter.setPen(colour);
  painter.drawText(baseline, text);
  return QFontMetrics(sans(pixels)).tightBoundingRect(text).translated(baseline);
}

// The darkest and the lightest grey of an image.
inline std::pair<int, int> greyRange(const QImage& image) {
  int darkest = 255, lightest = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      darkest = std::min(darkest, qGray(image.pixel(x, y)));
      lightest = std::max(lightest, qGray(image.pixel(x, y)));
    }
  }
  return {darkest, lightest};
}

inline QImage filled(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Whether `outer` holds `inner` with at most `slack` pixels to spare on every side.
inline ::testing::AssertionResult fitsAround(const QRect& outer, const QRect& inner, int slack) {
  if (outer.contains(inner.adjusted(1, 1, -1, -1)) &&
      inner.adjusted(-slack, -slack, slack, slack).contains(outer)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "line " << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height()
         << " vs text " << inner.x() << "," << inner.y() << " " << inner.width() << "x" << inner.height();
}

// Each case draws its picture and notes the ink of each line it drew; the lines found must be
// those, in order, each fitting around its ink within `slack` pixels.
template <typename Cases>
void expectLinesAroundTheirInk(const Cases& cases, int slack) {
  for (const auto& c : cases) {
    std::vector<QRect> ink;
    const QImage image = c.draw(ink);
    const auto lines = ScreenTextPreparation::locateLines(image);
    ASSERT_EQ(lines.size(), ink.size()) << c.name;
    for (size_t i = 0; i < ink.size(); ++i) EXPECT_TRUE(fitsAround(lines[i], ink[i], slack)) << c.name;
  }
}


}  // namespace preparation_test
