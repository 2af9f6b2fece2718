// Cutting screen images into text lines and preparing each for the recognizer.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <functional>

#include "ScreenTextCorpus.h"
#include "core/MarkupFonts.h"
#include "screentext/ScreenTextPreparation.h"
#include "DrawnText.h"
#include "PreparationFixture.h"

using namespace vm;
using namespace preparation_test;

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
      {"a small window on a dark desktop: its side and its handle's corner hold no line",
       [](std::vector<QRect>& ink) {
         QImage image = filled({420, 130}, Qt::black);
         {
           QPainter p(&image);
           p.fillRect(QRect(10, 10, 300, 100), Qt::white);               // the window
           p.fillRect(QRect(10, 10, 300, 22), QColor(0x7f, 0x9f, 0xcf));  // its title bar
           p.setPen(QColor(0x50, 0x50, 0x50));
           p.drawRect(QRect(10, 10, 300, 100));
           // The handle below it, with the grip at its corner to resize it by (the grip at the
           // other corner is a line of its own, which reads as nothing: left out here).
           p.fillRect(QRect(10, 104, 300, 6), QColor(0xd0, 0xd0, 0xd0));
           p.drawRect(QRect(10, 104, 28, 6));
         }
         ink.push_back(drawText(image, {13, 50}, "make: *** [all] Error 2", Qt::black, 12));
         ink.push_back(drawText(image, {13, 66}, "cp notes_old.txt ~/backup/", Qt::black, 12));
         ink.push_back(drawText(image, {13, 82}, "Saved 12 files", Qt::black, 12));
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
  expectLinesAroundTheirInk(cases, 3);
}

// An editor's line numbers stand on a gutter of another shade, a few pixels from the code: each
// side of the change of ground is a line of its own (neither dropped as a mark nor run into the
// first word), and a line on one ground stays whole.
TEST(ScreenTextPreparation, ALineIsCutWhereItsGroundChanges) {
  const QColor light(0xeb, 0xeb, 0xeb), dark(0x30, 0x30, 0x30), page(0x1e, 0x1e, 0x1e);
  const struct {
    const char *number, *code;
    QColor gutter, page, codeColour;
    int gap;  // pixels from the gutter's edge to the code
    size_t lines;
  } cases[] = {
      {"4", "def load(path):", light, Qt::white, QColor(0x10, 0x10, 0x60), 3, 2},
      {"1", "class Queue:", light, Qt::white, QColor(0x10, 0x10, 0x60), 4, 2},
      {"8", "raise OverflowError", dark, page, QColor(0xd0, 0xd0, 0xd0), 3, 2},
      {"4", "def load(path):", Qt::white, Qt::white, QColor(0x10, 0x10, 0x60), 3, 1},
  };
  for (const auto& c : cases) {
    for (int pixels : {11, 12, 13}) {
      QFont font(QStringLiteral("DejaVu Sans Mono"));
      font.setPixelSize(pixels);
      const QFontMetrics metrics(font);
      const int gutterWidth = 4 + metrics.horizontalAdvance(QLatin1Char('8')) + 3;
      // The gutter runs the editor's height, taller than any line.
      QImage image = filled({360, 180}, c.page);
      QPainter p(&image);
      p.fillRect(QRect(0, 0, gutterWidth, 180), c.gutter);
      p.setFont(font);
      p.setPen(QColor(0x90, 0x90, 0x90));
      p.drawText(QPoint(4, 20), QString::fromLatin1(c.number));
      p.setPen(c.codeColour);
      const int codeX = gutterWidth + c.gap;
      p.drawText(QPoint(codeX, 20), QString::fromLatin1(c.code));
      p.end();
      const QRect numberInk = metrics.tightBoundingRect(QString::fromLatin1(c.number)).translated(4, 20);
      const QRect codeInk = metrics.tightBoundingRect(QString::fromLatin1(c.code)).translated(codeX, 20);
      const auto lines = ScreenTextPreparation::locateLines(image);
      ASSERT_EQ(lines.size(), c.lines) << c.number << " " << c.code << " " << pixels;
      if (c.lines == 2) {
        EXPECT_TRUE(fitsAround(lines[0], numberInk, 3)) << c.number << " " << pixels;
        EXPECT_TRUE(fitsAround(lines[1], codeInk, 3)) << c.code << " " << pixels;
      } else {
        EXPECT_TRUE(fitsAround(lines[0], numberInk | codeInk, 3)) << c.code << " " << pixels;
      }
    }
  }
}

// Code coloured token by token: a keyword or a number in a colour of its own at either end of a
// line ("if" of "if r < 0:", the "0" before a colon, the "2" of "r ** 2") stands on the letters'
// baseline as tall as they are; it is a glyph, not an icon beside a label, and the line keeps it.
// So does a line number on a gutter whose ground runs the editor's height (no check box's fill).
TEST(ScreenTextPreparation, KeepsColouredGlyphsOfCodeAndTheGutterNumber) {
  const QColor keyword(0xa0, 0x20, 0x20), number(0xe0, 0x20, 0xe0), plain(0x20, 0x20, 0x20);
  const struct {
    std::vector<std::pair<const char*, QColor>> tokens;
  } cases[] = {
      {{{"if", keyword}, {" r < ", plain}, {"0", number}, {":", plain}}},
      {{{"return", keyword}, {" r ** ", plain}, {"2", number}}},
      {{{"x = ", plain}, {"0", number}}},
  };
  for (const auto& c : cases) {
    for (int pixels : {10, 11, 12, 13, 16}) {
      QFont font(QStringLiteral("DejaVu Sans Mono"));
      font.setPixelSize(pixels);
      const QFontMetrics metrics(font);
      const int gutterWidth = 4 + metrics.horizontalAdvance(QLatin1Char('8')) + 3;
      QImage image = filled({300, 120}, Qt::white);
      QPainter p(&image);
      p.fillRect(QRect(0, 0, gutterWidth, 120), QColor(0xeb, 0xeb, 0xeb));
      p.setFont(font);
      // Line numbers over and under the one beside the code, on the gutter's ground.
      p.setPen(QColor(0x50, 0x50, 0x50));
      std::vector<QRect> glyphs;
      for (int line = 0; line < 3; ++line) {
        const QString number = QString::number(line + 7);
        const QPoint at(4, 40 + (line - 1) * metrics.lineSpacing());
        p.drawText(at, number);
        glyphs.push_back(metrics.tightBoundingRect(number).translated(at));
      }
      int x = gutterWidth + 3;
      for (const auto& [text, colour] : c.tokens) {
        const QString token = QString::fromLatin1(text);
        p.setPen(colour);
        p.drawText(QPoint(x, 40), token);
        if (colour != plain) glyphs.push_back(metrics.tightBoundingRect(token).translated(x, 40));
        x += metrics.horizontalAdvance(token);
      }
      p.end();
      // Each coloured token's ink, and the gutter's number, is in the pixels some line is read from.
      const auto blocks = ScreenTextPreparation().prepare(image);
      for (const QRect& glyph : glyphs) {
        int ink = 0;
        for (const auto& block : blocks) {
          if (block.line.isNull() || !block.source.contains(glyph.adjusted(1, 1, -1, -1))) continue;
          for (int y = glyph.top(); y <= glyph.bottom(); ++y) {
            for (int gx = glyph.left(); gx <= glyph.right(); ++gx) {
              const QPoint at(gx - block.source.left(), y - block.source.top());
              ink += block.line.rect().contains(at) && qGray(block.line.pixel(at)) < 128;
            }
          }
        }
        EXPECT_GE(ink * 6, glyph.width() * glyph.height())
            << c.tokens.front().first << " at " << pixels << " px: the glyph at " << glyph.left();
      }
    }
  }
}

// A dark editor's line numbers in a dim grey on a black gutter, the code starting right after it
// and the first line at the window's top: each number is kept, on its own ground (against the
// code's, the gutter is all ink, and a number there looked like a filled box and went).
TEST(ScreenTextPreparation, KeepsLineNumbersOnADarkGutter) {
  const QColor gutter(Qt::black), number(0x44, 0x46, 0x42), page(0x2e, 0x34, 0x36), code(0xd3, 0xd7, 0xcf);
  const char* const codeLines[] = {"for name in sorted(root):", "if name:", "continue"};
  for (int pixels : {10, 11, 12, 13}) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    const int gutterWidth = 8 + metrics.horizontalAdvance(QLatin1Char('8')) + 2;
    QImage image = filled({320, 12 + 5 * metrics.lineSpacing()}, page);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, gutterWidth, image.height()), gutter);
    p.setFont(font);
    std::vector<QRect> numbers;
    for (int line = 0; line < 3; ++line) {
      const int baseline = 1 + metrics.ascent() + line * metrics.lineSpacing();
      const QString digit = QString::number(line + 1);
      p.setPen(number);
      p.drawText(QPoint(8, baseline), digit);
      numbers.push_back(metrics.tightBoundingRect(digit).translated(8, baseline));
      p.setPen(code);
      p.drawText(QPoint(gutterWidth + 3, baseline), QString::fromLatin1(codeLines[line]));
    }
    p.end();
    const auto blocks = ScreenTextPreparation().prepare(image);
    for (const QRect& glyph : numbers) {
      int ink = 0;
      for (const auto& block : blocks) {
        if (block.line.isNull() || !block.source.contains(glyph.adjusted(1, 1, -1, -1))) continue;
        for (int y = glyph.top(); y <= glyph.bottom(); ++y) {
          for (int x = glyph.left(); x <= glyph.right(); ++x) {
            const QPoint at(x - block.source.left(), y - block.source.top());
            ink += block.line.rect().contains(at) && qGray(block.line.pixel(at)) < 128;
          }
        }
      }
      EXPECT_GE(ink * 6, glyph.width() * glyph.height()) << pixels << " px: the number at " << glyph.top();
    }
  }
}

// Large words on one ground are one line, also where a glyph's antialiased edge crosses the
// columns between two glyphs: no ground changes there (a window on a screen scaled twice).
TEST(ScreenTextPreparation, LargeWordsOnOneGroundStayOneLine) {
  for (const double scale : {1.0, 2.0}) {
    QImage image = filled({3000, 200}, Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    MarkupFonts::setFont(p, 100, QFont::Normal);
    MarkupFonts::drawText(p, QPointF(40, 40), QStringLiteral("Wide window text"));
    p.end();
    image = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(ScreenTextPreparation::locateLines(image).size(), 1u) << "at " << scale << "x";
  }
}

// A fixed-pitch line with runs of spaces (a listing's columns, code after its indentation) drawn
// as terminals draw it, each glyph apart, is one line: its glyphs stand in the cells of one grid.
// Words of a proportional font as far apart are a table's columns and stay apart.
TEST(ScreenTextPreparation, FixedPitchColumnsOfOneRowAreOneLine) {
  const struct {
    const char* family;
    const char* text;  // drawn cell by cell in a fixed-pitch font, word by word in a proportional one
    size_t lines;
  } cases[] = {
      {"DejaVu Sans Mono", "-rw-r--r-- 1 root root    812 2024-04-11 11:18 HomeNet_5G.conf", 1},
      {"DejaVu Sans Mono", "drwxr-xr-x 2 ada ada   4096 Jun  9 13:24 build_2024", 1},
      {"DejaVu Sans Mono", "count = 1     # from one", 1},
      {"DejaVu Sans", "Office-Guest Saved     61% signal", 2},
      {"DejaVu Sans", "report_final.pdf    1.4 MB    Yesterday", 3},
      {"DejaVu Sans", "Crash on save    Omar    High", 3},
  };
  for (const auto& c : cases) {
    for (int pixels : {11, 13, 16}) {
      QImage image = filled({720, 40}, QColor(0x1e, 0x1e, 0x1e));
      QFont font(QString::fromLatin1(c.family));
      font.setPixelSize(pixels);
      font.setStyleStrategy(QFont::NoAntialias);
      QFont mono(QStringLiteral("DejaVu Sans Mono"));
      mono.setPixelSize(pixels);
      const int cell = QFontMetrics(mono).horizontalAdvance(QLatin1Char('m'));
      const bool fixedPitch = QFontInfo(font).fixedPitch();
      QPainter p(&image);
      p.setFont(font);
      p.setPen(QColor(0xd0, 0xd0, 0xd0));
      const QString text = QString::fromLatin1(c.text);
      int x = 6;
      for (qsizetype i = 0; i < text.size();) {
        // One cell, or one word and the spaces after it at the fixed-pitch font's width.
        qsizetype end = i + 1;
        if (!fixedPitch) {
          while (end < text.size() && text[end] != QLatin1Char(' ')) ++end;
        }
        const QString piece = text.mid(i, end - i);
        p.drawText(QPoint(x, 26), piece);
        x += fixedPitch ? cell : p.fontMetrics().horizontalAdvance(piece);
        for (i = end; !fixedPitch && i < text.size() && text[i] == QLatin1Char(' '); ++i) x += cell;
      }
      p.end();
      EXPECT_EQ(ScreenTextPreparation::locateLines(image).size(), c.lines) << c.text << " " << pixels;
    }
  }
}

// Bold capitals at a line's ends ("N" of a table's header) cover half of their box, as a solid
// icon does; they stay in the line.
TEST(ScreenTextPreparation, KeepsBoldCapitalsAtTheEndsOfALine) {
  for (const char* text : {"Name", "512 MB", "Mail"}) {
    for (int pixels : {11, 13, 15, 16, 20}) {
      QImage image = filled({300, 50}, QColor(0xf8, 0xf8, 0xf8));
      QFont font = sans(pixels);
      font.setBold(true);
      QPainter p(&image);
      p.setFont(font);
      p.setPen(Qt::black);
      p.drawText(QPoint(12, 32), QString::fromLatin1(text));
      p.end();
      const QRect ink = QFontMetrics(font).tightBoundingRect(QString::fromLatin1(text)).translated(12, 32);
      const auto lines = ScreenTextPreparation::locateLines(image);
      ASSERT_EQ(lines.size(), 1u) << text << " " << pixels;
      EXPECT_TRUE(fitsAround(lines[0], ink, 3)) << text << " " << pixels;
    }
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
  // An empty terminal with its hollow cursor, and a window's handle with its resize grip.
  QImage cursorAndGrip = filled({200, 80}, Qt::white);
  {
    QPainter p(&cursorAndGrip);
    p.drawRect(QRect(10, 10, 7, 14));
    p.drawRect(QRect(60, 60, 28, 6));
  }
  for (const QImage& image : {filled({300, 100}, Qt::white), gradient, panels, transparent, cursorAndGrip,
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

namespace {

// A window title bar as window managers draw it: a vertical gradient from `top` to `bottom`, the
// title in bold, in the middle or just right of the window's icon, three window buttons (square
// frames with a mark inside) at the right, and a drop shadow one pixel down and right of the
// title when `shadow` is valid. Returns the title's ink (shadow included).
struct TitleBar {
  QColor top, bottom, text, shadow;
  bool besideIcon = false;
};

QRect drawTitleBar(QImage& image, const TitleBar& bar, const QString& title, int pixels) {
  const int height = 22;
  QPainter painter(&image);
  for (int y = 0; y < height; ++y) {
    const double t = double(y) / (height - 1);
    painter.fillRect(QRect(0, y, image.width(), 1),
                     QColor::fromRgbF(bar.top.redF() + t * (bar.bottom.redF() - bar.top.redF()),
                                      bar.top.greenF() + t * (bar.bottom.greenF() - bar.top.greenF()),
                                      bar.top.blueF() + t * (bar.bottom.blueF() - bar.top.blueF())));
  }
  painter.fillRect(QRect(4, 3, 16, 15), QColor(0xd8, 0xd8, 0xd8));  // the window's icon
  painter.setPen(QColor(0x50, 0x50, 0x50));
  painter.drawRect(QRect(4, 3, 15, 14));
  for (int i = 0; i < 3; ++i) {  // minimise, maximise, close
    const QRect button(image.width() - 50 + 16 * i, 4, 13, 13);
    painter.setPen(bar.text);
    painter.drawRect(button);
    painter.fillRect(button.adjusted(4, 4, -4, -4), bar.text);
  }
  QFont font = sans(pixels);
  font.setBold(true);
  painter.setFont(font);
  const int width = QFontMetrics(font).horizontalAdvance(title);
  const QPoint baseline(bar.besideIcon ? 24 : (image.width() - width) / 2, 15);
  if (bar.shadow.isValid()) {
    painter.setPen(bar.shadow);
    painter.drawText(baseline + QPoint(1, 1), title);
  }
  painter.setPen(bar.text);
  painter.drawText(baseline, title);
  const QRect ink = QFontMetrics(font).tightBoundingRect(title).translated(baseline);
  return bar.shadow.isValid() ? ink.adjusted(0, 0, 1, 1) : ink;
}

}  // namespace

// A title bar's gradient spreads its background over many shades, so that the white of the title is
// the line's most common colour: the background is still the gradient, the title is one line with
// all its words (a shadow does not make a bold word a solid icon), it becomes dark text on white,
// and the window's icon and buttons are no lines.
TEST(ScreenTextPreparation, ReadsWindowTitlesOnAGradient) {
  const QColor blueTop(0x9a, 0xbb, 0xe3), blueBottom(0x6a, 0x92, 0xc8), shadow(0, 0, 0, 90);
  struct Case {
    const char* name;
    TitleBar bar;
    QString title;
    int pixels;
  } cases[] = {
      {"blue", {blueTop, blueBottom, Qt::white, shadow}, "Find invoice", 12},
      {"grey", {QColor(0xc4, 0xc4, 0xc4), QColor(0xa0, 0xa0, 0xa0), Qt::white, shadow}, "Open project", 13},
      {"one short word", {blueTop, blueBottom, Qt::white, shadow}, "Mail", 12},
      {"beside the icon", {blueTop, blueBottom, Qt::white, shadow, true}, "Find invoice - Mail", 12},
      {"an inactive window's: grey text without a shadow",
       {QColor(0xe0, 0xe0, 0xe0), QColor(0xc0, 0xc0, 0xc0), QColor(0x70, 0x70, 0x70), QColor()}, "Settings", 12},
  };
  for (const auto& c : cases) {
    QImage image = filled({420, 60}, QColor(0xef, 0xef, 0xef));
    const QRect title = drawTitleBar(image, c.bar, c.title, c.pixels);
    const QRect body = drawText(image, {20, 45}, "Sort by name", Qt::black, 12);

    const auto lines = ScreenTextPreparation::locateLines(image);
    ASSERT_EQ(lines.size(), 2u) << c.name;
    EXPECT_TRUE(fitsAround(lines[0], title, 3)) << c.name;
    EXPECT_TRUE(fitsAround(lines[1], body, 3)) << c.name;

    const auto blocks = ScreenTextPreparation().prepare(image);
    ASSERT_EQ(blocks.size(), 2u) << c.name;
    // The title at its own size: dark letters, and white between them (more than half of it).
    const QImage& line = blocks[0].line;
    ASSERT_FALSE(line.isNull()) << c.name;
    EXPECT_LT(greyRange(line).first, 64) << c.name;
    int light = 0;
    for (int y = 0; y < line.height(); ++y) {
      for (int x = 0; x < line.width(); ++x) light += qGray(line.pixel(x, y)) >= 224;
    }
    EXPECT_GT(light * 2, line.width() * line.height()) << c.name;
  }
}

// A drop shadow one pixel down and right of the letters, or one pixel below them (a light emboss
// below dark letters too), is no part of them: the line comes out with about as much dark as the
// same words without it.
TEST(ScreenTextPreparation, LeavesADropShadowOutOfTheLetters) {
  struct Case {
    const char* name;
    QColor background, text, shadow;
    QPoint offset;
  } cases[] = {
      {"dark shadow behind white text on blue", QColor(0x8b, 0xaf, 0xdb), Qt::white, QColor(0, 0, 0, 100), {1, 1}},
      {"light emboss below dark text on grey", QColor(0xa0, 0xa0, 0xa0), QColor(0x20, 0x20, 0x20), Qt::white, {1, 1}},
      {"dark shadow right below white text", QColor(0x4a, 0x90, 0xd9), Qt::white, QColor(0, 0, 0, 170), {0, 1}},
      {"light emboss right below dark text", QColor(0x9c, 0x9c, 0x9c), QColor(0x2e, 0x34, 0x36), Qt::white, {0, 1}},
  };
  for (const auto& c : cases) {
    auto darkIn = [&](bool shadowed) {
      QImage image = filled({300, 40}, c.background);
      QPainter painter(&image);
      QFont font = sans(12);
      font.setBold(true);
      painter.setFont(font);
      if (shadowed) {
        painter.setPen(c.shadow);
        painter.drawText(QPoint(20, 25) + c.offset, QStringLiteral("term12 Find invoice"));
      }
      painter.setPen(c.text);
      painter.drawText(QPoint(20, 25), QStringLiteral("term12 Find invoice"));
      painter.end();
      const auto blocks = ScreenTextPreparation().prepare(image);
      EXPECT_EQ(blocks.size(), 1u) << c.name;
      if (blocks.empty() || blocks[0].line.isNull()) return -1;
      int dark = 0;
      const QImage& line = blocks[0].line;
      for (int y = 0; y < line.height(); ++y) {
        for (int x = 0; x < line.width(); ++x) dark += qGray(line.pixel(x, y)) < 128;
      }
      return dark;
    };
    const int plain = darkIn(false), shadowed = darkIn(true);
    ASSERT_GT(plain, 0) << c.name;
    // Read with the shadow, the letters would be a tenth darker or more; without it they keep their ink.
    EXPECT_LE(shadowed * 100, plain * 104) << c.name << ": " << shadowed << " dark pixels, " << plain << " without the shadow";
    EXPECT_GE(shadowed * 100, plain * 85) << c.name << ": " << shadowed << " dark pixels, " << plain << " without the shadow";
  }
}
