// Cutting screen images into text lines and preparing each for the recognizer.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <functional>

#include "ScreenTextCorpus.h"
#include "platform/tesseract/ScreenTextPreparation.h"

using namespace vm;

namespace {

QFont sans(int pixels) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  return font;
}

// `text` drawn at `baseline` (x, y) in `colour`; returns the rectangle its ink covers.
QRect drawText(QImage& image, QPoint baseline, const QString& text, QColor colour, int pixels = 13) {
  QPainter painter(&image);
  painter.setFont(sans(pixels));
  painter.setPen(colour);
  painter.drawText(baseline, text);
  return QFontMetrics(sans(pixels)).tightBoundingRect(text).translated(baseline);
}

// The darkest and the lightest grey of an image.
std::pair<int, int> greyRange(const QImage& image) {
  int darkest = 255, lightest = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      darkest = std::min(darkest, qGray(image.pixel(x, y)));
      lightest = std::max(lightest, qGray(image.pixel(x, y)));
    }
  }
  return {darkest, lightest};
}

QImage filled(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Whether `outer` holds `inner` with at most `slack` pixels to spare on every side.
::testing::AssertionResult fitsAround(const QRect& outer, const QRect& inner, int slack) {
  if (outer.contains(inner.adjusted(1, 1, -1, -1)) &&
      inner.adjusted(-slack, -slack, slack, slack).contains(outer)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "line " << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height()
         << " vs text " << inner.x() << "," << inner.y() << " " << inner.width() << "x" << inner.height();
}

}  // namespace

TEST(ScreenTextPreparation, FindsEachLineAloneInReadingOrder) {
  struct Case {
    const char* name;
    std::function<QImage(std::vector<QRect>&)> draw;  // draws, and lists the text's ink in reading order
  } cases[] = {
      {"one short line far down a large empty page",
       [](std::vector<QRect>& ink) {
         QImage image = filled({1200, 700}, Qt::white);
         ink.push_back(drawText(image, {830, 620}, "Last sync at 14:32", QColor(0x40, 0x40, 0x40), 12));
         return image;
       }},
      {"light text in a large dark area",
       [](std::vector<QRect>& ink) {
         QImage image = filled({900, 500}, QColor(0x12, 0x12, 0x12));
         ink.push_back(drawText(image, {100, 400}, "Connection refused", QColor(0xbd, 0xbd, 0xbd)));
         return image;
       }},
      {"a light and a dark panel side by side",
       [](std::vector<QRect>& ink) {
         QImage image = filled({600, 60}, Qt::white);
         QPainter(&image).fillRect(QRect(300, 0, 300, 60), QColor(0x25, 0x25, 0x26));
         ink.push_back(drawText(image, {16, 34}, "Version 2.14.1", Qt::black));
         ink.push_back(drawText(image, {316, 34}, "Disk usage: 73%", QColor(0xcc, 0xcc, 0xcc)));
         return image;
       }},
      {"rows top to bottom, each row left to right",
       [](std::vector<QRect>& ink) {
         QImage image = filled({500, 120}, Qt::white);
         ink.push_back(drawText(image, {10, 30}, "Item", Qt::black));
         ink.push_back(drawText(image, {300, 30}, "Price", Qt::black));
         ink.push_back(drawText(image, {10, 80}, "Widget model 100", Qt::black));
         ink.push_back(drawText(image, {300, 80}, "12.50 EUR", Qt::black));
         return image;
       }},
      {"text inside a tight frame: the frame is no part of the line",
       [](std::vector<QRect>& ink) {
         QImage image = filled({300, 50}, QColor(0xf0, 0xf0, 0xf0));
         QPainter(&image).drawRect(QRect(8, 8, 220, 30));
         ink.push_back(drawText(image, {11, 28}, "Open recent project", Qt::black));
         return image;
       }},
      {"a solid icon before the text is left out",
       [](std::vector<QRect>& ink) {
         QImage image = filled({300, 40}, Qt::white);
         {
           QPainter p(&image);
           glimmerpad_test::drawWarningIcon(p, {10, 12});
         }
         ink.push_back(drawText(image, {36, 25}, "Warning: battery low", Qt::black));
         return image;
       }},
  };
  for (const auto& c : cases) {
    std::vector<QRect> ink;
    const QImage image = c.draw(ink);
    const auto lines = ScreenTextPreparation::locateLines(image);
    ASSERT_EQ(lines.size(), ink.size()) << c.name;
    for (size_t i = 0; i < ink.size(); ++i) EXPECT_TRUE(fitsAround(lines[i], ink[i], 3)) << c.name;
  }
}

TEST(ScreenTextPreparation, ImagesWithoutTextHaveNoLines) {
  QImage gradient(400, 200, QImage::Format_RGB32);
  {
    QPainter p(&gradient);
    QLinearGradient g(0, 0, 400, 200);
    g.setColorAt(0, QColor(0x20, 0x40, 0xc0));
    g.setColorAt(1, QColor(0xe0, 0x80, 0x30));
    p.fillRect(gradient.rect(), g);
  }
  QImage panels = filled({400, 200}, Qt::white);
  {
    QPainter p(&panels);
    p.fillRect(QRect(0, 0, 120, 200), QColor(0x30, 0x30, 0x30));  // a side bar
    p.drawRect(QRect(150, 20, 200, 150));                           // an empty frame
    p.drawLine(150, 190, 390, 190);                                  // a separator
  }
  QImage transparent(200, 80, QImage::Format_ARGB32);
  transparent.fill(Qt::transparent);
  for (const QImage& image : {filled({300, 100}, Qt::white), gradient, panels, transparent,
                              filled({1, 1}, Qt::black)}) {
    EXPECT_TRUE(ScreenTextPreparation::locateLines(image).empty());
    EXPECT_TRUE(ScreenTextPreparation().prepare(image).empty());
  }
  EXPECT_TRUE(ScreenTextPreparation().prepare(QImage()).empty());
}

TEST(ScreenTextPreparation, ALineBecomesDarkTextOnWhiteAtThePreferredHeight) {
  struct Case {
    const char* name;
    QColor background, text;
  } cases[] = {{"dark on light", Qt::white, QColor(0x1f, 0x1f, 0x1f)},
               {"light on dark", QColor(0x1e, 0x1e, 0x1e), QColor(0xd4, 0xd4, 0xd4)},
               {"white on blue", QColor(0x30, 0x72, 0xc6), Qt::white},
               {"black on mid grey", QColor(0x80, 0x80, 0x80), Qt::black}};
  for (const auto& c : cases) {
    QImage image = filled({400, 60}, c.background);
    const QRect ink = drawText(image, {20, 35}, "Build failed: 3 errors", c.text, 11);
    const auto blocks = ScreenTextPreparation().prepare(image);
    ASSERT_EQ(blocks.size(), 1u) << c.name;
    const auto& block = blocks[0];
    EXPECT_EQ(block.image.format(), QImage::Format_Grayscale8) << c.name;
    EXPECT_TRUE(block.singleLine);
    // Corners are background: white. The darkest pixel is the text's: near black (softened).
    EXPECT_EQ(block.image.pixelColor(0, 0), QColor(Qt::white)) << c.name;
    int darkest = 255;
    for (int y = 0; y < block.image.height(); ++y) {
      for (int x = 0; x < block.image.width(); ++x) darkest = std::min(darkest, qGray(block.image.pixel(x, y)));
    }
    EXPECT_LT(darkest, 64) << c.name;
    // Enlarged to about the preferred height, and the block maps back onto the text.
    EXPECT_NEAR(block.scale * block.source.height(), ScreenTextPreparation::kPreferredLineHeight, 2) << c.name;
    const QRectF back = block.toSource(QRectF(block.image.rect()));
    EXPECT_TRUE(back.contains(QRectF(ink))) << c.name;
    EXPECT_NEAR(back.center().x(), QRectF(block.source).center().x(), 1) << c.name;
    EXPECT_NEAR(back.center().y(), QRectF(block.source).center().y(), 1) << c.name;
  }
}

TEST(ScreenTextPreparation, ScalesLinesTowardThePreferredHeightWithinBounds) {
  struct Case {
    int lineHeight;
    double scale;
  } cases[] = {{0, 1},  {4, 4},  {8, 4},  {10, 3.2}, {16, 2},
               {32, 1}, {40, 0.8}, {80, 0.6}, {160, 0.6}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ScreenTextPreparation::scaleFor(c.lineHeight), c.scale) << c.lineHeight;
  }
}

TEST(ScreenTextPreparation, WithEveryStepLeftOutTheImageIsPassedOnWhole) {
  QImage image = filled({300, 80}, Qt::white);
  drawText(image, {10, 40}, "Order 7731", Qt::black);
  const auto blocks = ScreenTextPreparation({false, false, false}).prepare(image);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].source, image.rect());
  EXPECT_FALSE(blocks[0].singleLine);
  EXPECT_EQ(blocks[0].scale, 1);
  EXPECT_EQ(blocks[0].image.size(), image.size());
  EXPECT_EQ(blocks[0].image.pixelColor(0, 0), QColor(Qt::white));
}

TEST(ScreenTextPreparation, EnlargedTwoColourLinesAlsoComeRedrawnAndEachLineAtItsOwnSize) {
  struct Case {
    const char* name;
    bool antialiased;
    int pixels;
    ScreenTextPreparation::Steps steps;
    bool redrawn;
    bool lineKept;  // for checking unsure words
  } cases[] = {
      {"text drawn without antialiasing", false, 12, {}, true, true},
      {"antialiased text", true, 12, {}, false, true},
      {"two-colour text large enough not to be enlarged much", false, 26, {}, false, true},
      {"the step left out", false, 12, {true, true, true, false, true}, false, true},
      {"word checks left out", false, 12, {true, true, true, true, false}, true, false},
      {"without contrast the colours are not known", false, 12, {true, false, true, true, true}, false, false},
  };
  for (const auto& c : cases) {
    QImage image = filled({420, 70}, QColor(0x1e, 0x1e, 0x1e));
    {
      QPainter painter(&image);
      QFont font = sans(c.pixels);
      font.setStyleStrategy(c.antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
      painter.setFont(font);
      painter.setPen(QColor(0xd4, 0xd4, 0xd4));
      painter.drawText(QPoint(12, 45), QStringLiteral("Saved 12 files"));
    }
    const auto blocks = ScreenTextPreparation(c.steps).prepare(image);
    ASSERT_EQ(blocks.size(), 1u) << c.name;
    const auto& block = blocks[0];
    EXPECT_EQ(!block.line.isNull(), c.lineKept) << c.name;
    if (!block.line.isNull()) {
      // Unscaled, showing the line's source, light text on dark turned dark on white.
      EXPECT_EQ(block.line.size(), block.source.size()) << c.name;
      EXPECT_EQ(block.line.format(), QImage::Format_Grayscale8) << c.name;
      EXPECT_LT(greyRange(block.line).first, 64) << c.name;
      EXPECT_EQ(greyRange(block.line).second, 255) << c.name;
    }
    EXPECT_EQ(!block.alternative.isNull(), c.redrawn) << c.name;
    if (block.alternative.isNull()) continue;
    // Read in place of the image: the same size and mapping, dark text on white.
    EXPECT_EQ(block.alternative.size(), block.image.size()) << c.name;
    EXPECT_EQ(block.alternative.format(), QImage::Format_Grayscale8) << c.name;
    EXPECT_EQ(block.alternative.pixelColor(0, 0), QColor(Qt::white)) << c.name;
    EXPECT_LT(greyRange(block.alternative).first, 64) << c.name;
  }
}

TEST(ScreenTextPreparation, TellsTwoColourLinesFromAntialiasedOnes) {
  // A prepared line 100 px wide whose first `text` pixels are text: `mixed` of them between text
  // and background (antialiased edges), the rest black; everything after them white.
  auto line = [](int text, int mixed) {
    QImage grey(100, 1, QImage::Format_Grayscale8);
    grey.fill(255);
    for (int x = 0; x < text; ++x) grey.scanLine(0)[x] = x < mixed ? 128 : 0;
    return grey;
  };
  struct Case {
    const char* name;
    QImage grey;
    bool twoColour;
  } cases[] = {
      {"text and background only", line(40, 0), true},
      {"a few mixed pixels (an icon's edge)", line(40, 2), true},
      {"a third of the text pixels mixed", line(30, 10), false},
      {"no text at all", line(0, 0), false},
      {"light grey stays background", [] { QImage g(10, 1, QImage::Format_Grayscale8); g.fill(200); return g; }(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ScreenTextPreparation::isTwoColour(c.grey), c.twoColour) << c.name;
}

TEST(ScreenTextPreparation, PreparesALineAgainFromItsChangedPixels) {
  // A two-colour line, then its pixels a column wider (two touching glyphs moved apart).
  QImage image = filled({300, 60}, Qt::white);
  {
    QPainter painter(&image);
    QFont font = sans(12);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(12, 35), QStringLiteral("Saved 12 files"));
  }
  const ScreenTextPreparation preparation;
  const auto blocks = preparation.prepare(image);
  ASSERT_EQ(blocks.size(), 1u);
  const auto& block = blocks[0];
  ASSERT_FALSE(block.line.isNull());
  QImage wider(block.line.width() + 1, block.line.height(), QImage::Format_Grayscale8);
  wider.fill(255);
  QPainter(&wider).drawImage(0, 0, block.line);

  const auto again = preparation.reprepared(block, wider);
  EXPECT_TRUE(again.singleLine);
  EXPECT_EQ(again.source, block.source);
  EXPECT_EQ(again.line, wider);
  // The same enlargement, give or take the rounding of the wider image's size.
  EXPECT_NEAR(again.scale, block.scale, 0.02);
  EXPECT_NEAR(again.origin.x(), block.origin.x(), 0.1);
  EXPECT_NEAR(again.origin.y(), block.origin.y(), 0.1);
  EXPECT_EQ(again.image.height(), block.image.height());
  EXPECT_GT(again.image.width(), block.image.width());
  EXPECT_EQ(again.alternative.size(), again.image.size());
}
