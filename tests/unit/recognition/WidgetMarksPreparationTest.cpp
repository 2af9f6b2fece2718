// Widget marks beside the words (carets, field sides, icons, button outlines) left out of the lines
// found, and the letters that look like them kept.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <functional>

#include "DrawnText.h"
#include "PreparationFixture.h"
#include "ScreenTextCorpus.h"
#include "core/MarkupFonts.h"
#include "screentext/ScreenTextPreparation.h"

using namespace vm;
using namespace preparation_test;

// Marks that widgets draw against the words: each line is found without them, so they are not read
// as letters ("[Open", "Belect", "@ Match", "okay |").
TEST(ScreenTextPreparation, LeavesWidgetMarksTouchingTheWordsOutOfTheirLine) {
  const QColor window(0xef, 0xef, 0xef), text(0x20, 0x20, 0x20);
  struct Case {
    const char* name;
    std::function<QImage(std::vector<QRect>&)> draw;  // draws, and lists the text's ink in reading order
  } cases[] = {
      {"a caret touching the first letter",
       [&](std::vector<QRect>& ink) {
         QImage image = filled({300, 40}, Qt::white);
         const QRect r = drawText(image, {20, 26}, "Open recent project", text);
         QPainter(&image).fillRect(QRect(r.left() - 2, r.top() - 3, 2, r.height() + 7), Qt::black);
         ink.push_back(r);
         return image;
       }},
      {"a field's side and its caret right before the first letter",
       [&](std::vector<QRect>& ink) {
         QImage image = filled({300, 44}, window);
         const QRect r = drawText(image, {20, 27}, "Select all messages", text);
         QPainter p(&image);
         const QRect frame(r.left() - 3, r.top() - 6, r.width() + 30, r.height() + 12);
         p.fillRect(frame, Qt::white);
         p.setPen(QColor(0x30, 0x80, 0xc0));
         p.drawRect(frame);
         p.fillRect(QRect(r.left() - 1, r.top() - 3, 1, r.height() + 7), Qt::black);
         p.setPen(text);
         p.setFont(sans(13));
         p.drawText(QPoint(20, 27), QStringLiteral("Select all messages"));
         ink.push_back(r);
         return image;
       }},
      {"a solid block cursor after the prompt",
       [&](std::vector<QRect>& ink) {
         QImage image = filled({300, 40}, QColor(0x1e, 0x1e, 0x1e));
         const QRect r = drawText(image, {10, 26}, "ada@build:~/src$", QColor(0xd4, 0xd4, 0xd4));
         QPainter(&image).fillRect(QRect(r.right() + 6, r.top() - 1, 8, r.height() + 3), QColor(0xd4, 0xd4, 0xd4));
         ink.push_back(r);
         return image;
       }},
      {"a stippled cursor before the first letter",
       [&](std::vector<QRect>& ink) {
         QImage image = filled({300, 40}, Qt::white);
         const QRect r = drawText(image, {20, 26}, "Build failed: 3 errors", Qt::black);
         for (int y = r.top() - 1; y <= r.bottom() + 2; ++y) {
           for (int x = r.left() - 9; x < r.left() - 2; ++x) {
             if ((x + y) % 2 == 0) image.setPixel(x, y, qRgb(0, 0, 0));
           }
         }
         ink.push_back(r);
         return image;
       }},
      {"a check box before its label",
       [&](std::vector<QRect>& ink) {
         QImage image = filled({300, 40}, window);
         QPainter p(&image);
         p.setPen(QColor(0x90, 0x90, 0x90));
         p.setBrush(Qt::white);
         p.drawRect(QRect(10, 11, 13, 13));
         p.setPen(QPen(text, 2));
         p.drawPolyline(QPolygon({QPoint(13, 17), QPoint(16, 21), QPoint(21, 13)}));
         p.end();
         ink.push_back(drawText(image, {30, 23}, "Match whole words", text));
         return image;
       }},
      {"a sunken check box touching its label",
       [&](std::vector<QRect>& ink) {
         QImage image = filled({200, 30}, QColor(0xd9, 0xd9, 0xd9));
         const QRect box(8, 6, 12, 11);
         QPainter p(&image);
         p.fillRect(box, QColor(0xc8, 0xc8, 0xc8));
         p.fillRect(QRect(box.left(), box.top(), box.width(), 1), QColor(0x82, 0x82, 0x82));
         p.fillRect(QRect(box.left(), box.top(), 1, box.height()), QColor(0x82, 0x82, 0x82));
         p.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), Qt::white);
         p.fillRect(QRect(box.right(), box.top(), 1, box.height()), Qt::white);
         p.setPen(QPen(Qt::black, 2));
         p.drawPolyline(QPolygon({QPoint(11, 11), QPoint(13, 14), QPoint(17, 9)}));
         p.end();
         // The first letter starts right after the box.
         const QRect bounds = QFontMetrics(sans(11)).tightBoundingRect(QStringLiteral("Show hidden files"));
         ink.push_back(drawText(image, {box.right() + 2 - bounds.left(), 16}, "Show hidden files", Qt::black, 11));
         return image;
       }},
      {"a radio button before its label",
       [&](std::vector<QRect>& ink) {
         QImage image = filled({300, 40}, window);
         QPainter p(&image);
         p.setRenderHint(QPainter::Antialiasing);
         p.setPen(QColor(0x90, 0x90, 0x90));
         p.setBrush(Qt::white);
         p.drawEllipse(QRect(10, 11, 13, 13));
         p.setPen(Qt::NoPen);
         p.setBrush(text);
         p.drawEllipse(QRect(14, 15, 5, 5));
         p.end();
         ink.push_back(drawText(image, {30, 23}, "Search in titles", text));
         return image;
       }},
      {"a coloured icon beside a button's label",
       [&](std::vector<QRect>& ink) {
         QImage image = filled({200, 40}, window);
         QPainter p(&image);
         p.setPen(QPen(QColor(0x40, 0xa0, 0x30), 3));
         p.drawPolyline(QPolygon({QPoint(12, 19), QPoint(16, 24), QPoint(24, 12)}));
         p.end();
         ink.push_back(drawText(image, {30, 24}, "Apply", text));
         return image;
       }},
      {"a button's framed label below a field is a line of its own",
       [&](std::vector<QRect>& ink) {
         QImage image = filled({300, 70}, window);
         const QRect field = drawText(image, {14, 20}, "Build failed: 3 errors", text);
         const QRect label = drawText(image, {24, 45}, "okay", text);
         QPainter p(&image);
         p.setPen(text);
         p.drawRoundedRect(QRect(label.left() - 6, label.top() - 4, label.width() + 12, label.height() + 7), 5, 5);
         ink.push_back(field);
         ink.push_back(label);
         return image;
       }},
  };
  expectLinesAroundTheirInk(cases, 2);
}

// A dialog's buttons: a face shaded from top to bottom inside a rounded outline, a label, and
// before it maybe an icon in colours of its own (taller than the letters, shaded too). Each
// label is a line of its own, without its icon and with all its letters (a round "O" on the
// shaded face is no radio button, a "p" no caret).
TEST(ScreenTextPreparation, ButtonLabelsAreFoundWithoutTheirIcons) {
  enum class Icon { none, check, cross };
  const struct {
    const char* label;
    Icon icon;
    int pixels;
  } cases[] = {
      {"OK", Icon::check, 11}, {"OK", Icon::check, 13}, {"OK", Icon::check, 14},
      {"Cancel", Icon::cross, 11}, {"Cancel", Icon::cross, 15}, {"OK", Icon::none, 11},
      {"OK", Icon::none, 13}, {"OK", Icon::none, 14}, {"OK", Icon::none, 16}, {"Quit", Icon::none, 13},
      // Inner letters without ascenders: the "p" stands below the band of "pe" alone.
      {"Open", Icon::none, 11}, {"Open", Icon::none, 13}, {"Copy", Icon::none, 13}, {"Apply", Icon::none, 13},
  };
  for (const auto& c : cases) {
    QImage image = filled({240, 50}, QColor(0xef, 0xef, 0xef));
    QPainter p(&image);
    const QRect face(40, 11, 110, 26);
    QLinearGradient shade(face.topLeft(), face.bottomLeft());
    shade.setColorAt(0, QColor(0xfb, 0xfc, 0xfd));
    shade.setColorAt(1, QColor(0xd8, 0xe0, 0xe6));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x3d, 0xae, 0xe9));
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(face).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    const QRect iconBox(58, 15, 16, 18);
    if (c.icon == Icon::check) {
      p.setPen(QPen(QColor(0x5b, 0x6a, 0x4d), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygon({QPoint(61, 24), QPoint(64, 30), QPoint(71, 17)}));
      p.setPen(QPen(QColor(0x8d, 0x9d, 0x7a), 2, Qt::SolidLine, Qt::RoundCap));
      p.drawPolyline(QPolygon({QPoint(61, 24), QPoint(64, 30), QPoint(71, 17)}));
    } else if (c.icon == Icon::cross) {
      p.setPen(QPen(QColor(0xa0, 0x20, 0x28), 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(iconBox.topLeft() + QPoint(2, 1), iconBox.bottomRight() - QPoint(2, 1));
      p.drawLine(iconBox.topRight() + QPoint(-2, 1), iconBox.bottomLeft() + QPoint(2, -1));
    }
    // Spaced as a button's font often is: the "O" stands apart.
    QFont font = sans(c.pixels);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(font);
    p.setPen(QColor(0x10, 0x10, 0x10));
    p.drawText(QPoint(76, 29), QString::fromLatin1(c.label));
    p.end();
    const QRect ink = QFontMetrics(font).tightBoundingRect(QString::fromLatin1(c.label)).translated(76, 29);
    const auto lines = ScreenTextPreparation::locateLines(image);
    ASSERT_EQ(lines.size(), 1u) << c.label << " " << c.pixels << " " << int(c.icon);
    EXPECT_TRUE(fitsAround(lines[0], ink, 2)) << c.label << " " << c.pixels << " " << int(c.icon);
  }
}

// Athena's buttons: a rounded outline close around a label in a bitmap font, without
// antialiasing; a descender may touch the outline, and on a dark scheme the outline stands out
// little. The labels make the line, without the outlines' corners beside them.
TEST(ScreenTextPreparation, ButtonLabelsAreFoundInsideRoundedOutlines) {
  const struct {
    QColor background, outline, text;
    int pixels;
  } cases[] = {
      {QColor(0xf0, 0xf0, 0xf0), Qt::black, Qt::black, 13},
      {QColor(0xc8, 0xc8, 0xc8), Qt::black, Qt::black, 15},
      {QColor(0x1e, 0x1e, 0x1e), Qt::black, QColor(0xd4, 0xd4, 0xd4), 13},
      {QColor(0x1e, 0x1e, 0x1e), Qt::black, QColor(0xd4, 0xd4, 0xd4), 20},
  };
  for (const auto& c : cases) {
    QImage image = filled({260, 60}, c.background);
    QFont font = sans(c.pixels);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    QPainter p(&image);
    p.setFont(font);
    QRect labels;
    int x = 8;
    for (const char* label : {"okay", "Retry"}) {
      const QString text = QString::fromLatin1(label);
      const QRect ink = metrics.tightBoundingRect(text).translated(x + 6, 34);
      // The outline's bottom on the descender's last row: they touch.
      const QRect outline(ink.left() - 5, ink.top() - 4, ink.width() + 10, ink.bottom() - ink.top() + 5);
      p.setPen(c.outline);
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(outline, 6, 6);
      p.setPen(c.text);
      p.drawText(QPoint(x + 6, 34), text);
      labels |= ink;
      x = outline.right() + 5;
    }
    p.end();
    const auto lines = ScreenTextPreparation::locateLines(image);
    ASSERT_EQ(lines.size(), 1u) << c.pixels << " on " << qGray(c.background.rgb());
    EXPECT_TRUE(fitsAround(lines[0], labels, 2)) << c.pixels << " on " << qGray(c.background.rgb());
  }
}

// What the marks are told apart from: letters at a line's ends that are as thin, as solid, as
// square or as tall as a mark stay in the line.
TEST(ScreenTextPreparation, KeepsLettersThatLookLikeWidgetMarks) {
  const struct {
    const char* text;
    QColor background;
  } cases[] = {
      {"Version 2.14.1 is ready to install", Qt::white},  // a last "l": thin, letter high
      {"[all] Error 2", Qt::white},                       // "[": upright, below the baseline
      {"Disk usage: 73% of 512 GB", QColor(0xc8, 0xc8, 0xc8)},  // "B" apart: square, outlined
      {"O Pioneers", Qt::white},                          // "O" apart: square, round
      {"I agree", QColor(0x1e, 0x1e, 0x1e)},              // "I" apart: solid, upright
      {"Plan D", Qt::white},
      {"512 MB", Qt::white},  // "MB": capitals close enough to be one solid shape at the end
      {"4 KB", Qt::white},    // "4": a solid digit set apart at the start
      {"4 KB", QColor(0x1e, 0x1e, 0x1e)},
      {"8 MB", QColor(0x1e, 0x1e, 0x1e)},
      // Letters alone, square and outlined or heavy: no window icon
      {"O", Qt::white}, {"D", Qt::white}, {"M", QColor(0x1e, 0x1e, 0x1e)}, {"W", Qt::white}, {"H", Qt::white},
  };
  for (const auto& c : cases) {
    for (int pixels : {11, 13, 16, 20}) {
      QImage image = filled({400, 50}, c.background);
      const QColor colour = qGray(c.background.rgb()) < 128 ? QColor(0xd4, 0xd4, 0xd4) : QColor(0x1f, 0x1f, 0x1f);
      const QRect ink = drawText(image, {12, 32}, QString::fromLatin1(c.text), colour, pixels);
      const auto lines = ScreenTextPreparation::locateLines(image);
      ASSERT_EQ(lines.size(), 1u) << c.text << " " << pixels;
      EXPECT_TRUE(fitsAround(lines[0], ink, 3)) << c.text << " " << pixels;
    }
  }
}

// A terminal's coloured prompt: the first letter of a green user name, and the last letters of a
// grey command after it, are letters of coloured words, not icons in a colour of their own (their
// neighbours share their colour): the line keeps them ("hugo@desk" lost its "h", "--color" its
// "lor").
TEST(ScreenTextPreparation, KeepsTheLettersOfColouredWordsAtTheEndsOfALine) {
  const struct {
    QColor background, user, path, text;
  } themes[] = {{QColor(0x1c, 0x1c, 0x1c), QColor(0x00, 0xd0, 0x00), QColor(0x40, 0x40, 0xff), QColor(0xd0, 0xd0, 0xd0)},
                {Qt::white, QColor(0x00, 0xa0, 0x00), QColor(0x00, 0x00, 0xd0), QColor(0x20, 0x20, 0x20)}};
  for (const auto& theme : themes) {
    for (int pixels : {11, 13, 16}) {
      QImage image = filled({460, 40}, theme.background);
      QFont font(QStringLiteral("DejaVu Sans Mono"));
      font.setPixelSize(pixels);
      font.setBold(true);
      QPainter p(&image);
      p.setFont(font);
      const QFontMetrics metrics(font);
      QRect ink;
      int x = 4;
      for (const auto& [text, colour] : {std::pair{"hugo@desk", theme.user}, std::pair{":", theme.text},
                                         std::pair{"/tmp/demo", theme.path}, std::pair{"$ ls -l --color", theme.text}}) {
        p.setPen(colour);
        p.drawText(QPoint(x, 26), QString::fromLatin1(text));
        ink |= metrics.tightBoundingRect(QString::fromLatin1(text)).translated(x, 26);
        x += metrics.horizontalAdvance(QString::fromLatin1(text));
        font.setBold(false);
        p.setFont(font);
      }
      p.end();
      const auto lines = ScreenTextPreparation::locateLines(image);
      ASSERT_EQ(lines.size(), 1u) << pixels;
      EXPECT_TRUE(fitsAround(lines[0], ink, 3)) << pixels << " " << qGray(theme.background.rgb());
    }
  }
}

// Code and prompts coloured word by word: the first letters of a name ("pat" of "pathlib", taller
// than the rest of it for their descender and ascender, their glyphs joined by antialiasing) are of
// the same colour as the letters right after them, and the last glyph of a coloured host name ("1"
// of a prompt's green "web01", before a white ":") of the same colour as the letters right before
// it: neither is an icon before a label, and the line keeps them ("from pathlib" lost its "pat",
// "ops@web01:" its "1"). Lines of real windows: an editor (14 px, dark) and a terminal (11 px, dark).
TEST(ScreenTextPreparation, KeepsTheEndLettersOfAColouredWord) {
  const struct {
    const char* file;
    QRect crop;
    QRect letters;    // in the crop
    int from, to;     // the line's ends, in the crop
  } cases[] = {
      {"editor-29-dark-14.png", QRect(0, 14, 240, 22), QRect(64, 4, 24, 16), 26, 214},  // "2 from pathlib import Path"
      {"vte-39-dark-11.png", QRect(0, 0, 240, 19), QRect(57, 4, 7, 10), 1, 220},         // "ops@web01:/srv/app$ ls -l --color"
  };
  for (const auto& c : cases) {
    const QImage window(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/window-text/") + QString::fromLatin1(c.file));
    ASSERT_FALSE(window.isNull()) << c.file;
    const QImage crop = window.copy(c.crop);
    const auto lines = ScreenTextPreparation::locateLines(crop);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QRect& l) {
      return l.contains(c.letters) && l.left() <= c.from && l.right() >= c.to;
    })) << c.file;
    // The letters' ink is in the pixels the line is read from, not blanked out with the parts left out.
    int ink = 0;
    for (const auto& block : ScreenTextPreparation().prepare(crop)) {
      if (block.line.isNull() || !block.source.contains(c.letters)) continue;
      for (int y = c.letters.top(); y <= c.letters.bottom(); ++y) {
        for (int x = c.letters.left(); x <= c.letters.right(); ++x) {
          ink += qGray(block.line.pixel(x - block.source.left(), y - block.source.top())) < 128;
        }
      }
    }
    EXPECT_GE(ink * 5, c.letters.width() * c.letters.height()) << c.file;
  }
}

// A bold word at a line's end in a small terminal font: its last letter ("s" of urxvt's bold blue
// "old_logs" at 11 px) is nearly solid, but it starts at the x-height where a block cursor fills
// its cell from the letters' top: the line keeps it.
TEST(ScreenTextPreparation, KeepsASolidBoldSmallLetterAtALinesEnd) {
  const QImage line(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/urxvt-11-bold-dir.png"));
  ASSERT_FALSE(line.isNull());
  const QRect lastLetter(373, 6, 7, 8);
  const auto lines = ScreenTextPreparation::locateLines(line);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QRect& l) { return l.contains(lastLetter); }));
}

// A fixed-pitch line ending in a round small letter a cell apart from the period before it
// ("build/parser.o" in xterm): square, outlined on all four sides and apart, it starts at the
// x-height, lower than a hollow cursor or a check box beside the letters stands.
TEST(ScreenTextPreparation, KeepsARoundSmallLetterAtAFixedPitchLinesEnd) {
  const struct {
    const char* file;
    QRect lastLetter;
  } cases[] = {
      {"jetbrains-mono-15-light.png", QRect(374, 76, 3, 3)},
      {"terminus-16-light.png", QRect(332, 58, 3, 3)},
  };
  for (const auto& c : cases) {
    const QImage image(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/terminal-kinds/") + QString::fromLatin1(c.file));
    ASSERT_FALSE(image.isNull()) << c.file;
    const auto lines = ScreenTextPreparation::locateLines(image);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QRect& l) { return l.contains(c.lastLetter); })) << c.file;
  }
}

// A terminal's underscore drawn a few rows below the baseline, apart from the letters
// ("HomeNet_5G" in urxvt), one or two rows thick: it belongs to the line above it, so that the
// line holds it. A rule as wide as several words under a line is no underscore.
TEST(ScreenTextPreparation, KeepsAnUnderscoreDrawnApartBelowTheLetters) {
  const struct {
    int pixels;
    int cells;  // the width of the flat mark, in cells
    int rows;   // its height
    bool inLine;
  } cases[] = {{13, 1, 1, true}, {16, 1, 1, true}, {13, 2, 1, true}, {13, 1, 2, true}, {13, 8, 1, false}};
  for (const auto& c : cases) {
    QImage image = filled({300, 40}, QColor(0x1c, 0x1c, 0x1c));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(c.pixels);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor(0xd0, 0xd0, 0xd0));
    const int cell = int(std::lround(QFontMetricsF(font).horizontalAdvance(QLatin1Char('m'))));
    const QString text = QStringLiteral("12:21 HomeNet 5G.conf");
    for (qsizetype k = 0; k < text.size(); ++k) p.drawText(QPoint(6 + int(k) * cell, 22), QString(text[k]));
    const QRect bar(6 + 13 * cell, 22 + 3, c.cells * cell, c.rows);
    p.fillRect(bar, QColor(0xd0, 0xd0, 0xd0));
    p.end();
    const auto lines = ScreenTextPreparation::locateLines(image);
    ASSERT_EQ(lines.size(), 1u) << c.pixels << " " << c.cells;
    EXPECT_EQ(lines[0].contains(bar), c.inLine) << c.pixels << " " << c.cells;
    if (!c.inLine) continue;
    // The recognizer's picture ends at the letters (an underscore apart moves where it finds the
    // baseline); the line the reading is checked against holds the underscore.
    const auto blocks = ScreenTextPreparation().prepare(image);
    ASSERT_EQ(blocks.size(), 1u);
    const auto& block = blocks[0];
    int lowestInk = -1;
    for (int y = 0; y < block.image.height(); ++y) {
      const uchar* row = block.image.constScanLine(y);
      if (std::any_of(row, row + block.image.width(), [](uchar v) { return v < 128; })) lowestInk = y;
    }
    EXPECT_LT(block.origin.y() + lowestInk / block.scale, bar.top() - 1) << c.pixels << " " << c.cells;
    ASSERT_FALSE(block.line.isNull());
    const uchar* barRow = block.line.constScanLine(bar.top() - block.source.top());
    EXPECT_LT(barRow[bar.center().x() - block.source.left()], 128) << c.pixels << " " << c.cells;
  }
}

// A focused entry's last word with an underscore a row below the baseline and the caret touching
// its last letter ("HomeNet_5G|" in a GTK entry, 13 px, dark): caret, letters and underscore are
// one part, and the caret is peeled from it. The underscore stays with the letters in the pixels
// the line is read from.
TEST(ScreenTextPreparation, KeepsAnUnderscoreWhenTheCaretIsPeeledFromTheWord) {
  const QImage window(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/window-text/gtk-entry-01-dark-13.png"));
  ASSERT_FALSE(window.isNull());
  const QRect bar(203, 27, 9, 1);  // the underscore's ink
  const QPoint caret(227, 20);     // a pixel of the caret, on the letters' rows
  bool barKept = false, caretKept = false;
  for (const auto& block : ScreenTextPreparation().prepare(window)) {
    if (block.line.isNull()) continue;
    auto dark = [&](QPoint at) {
      const QPoint in = at - block.source.topLeft();
      return block.line.rect().contains(in) && qGray(block.line.pixel(in)) < 128;
    };
    for (int x = bar.left(); x <= bar.right(); ++x) barKept = barKept || dark(QPoint(x, bar.top()));
    caretKept = caretKept || dark(caret);
  }
  EXPECT_TRUE(barKept);
  EXPECT_FALSE(caretKept);
}

// Narrow glyphs in a colour of their own at a line's ends (an editor's grey line number before
// its code, a prompt's "$" or a closing bracket highlighted apart) are text, not coloured icons:
// icons are about as wide as tall. The line keeps them ("1 class" lost its "1", "app$" its "$").
TEST(ScreenTextPreparation, KeepsNarrowGlyphsOfAnotherColourAtTheEndsOfALine) {
  const struct {
    const char *first, *rest, *last;
    QColor firstColour, restColour, lastColour;
  } cases[] = {
      {"1", " class Queue:", "", QColor(0x90, 0x90, 0x90), QColor(0x10, 0x10, 0x60), {}},
      {"", "ops@web01:/srv/app", "$", {}, QColor(0x20, 0xa0, 0x20), QColor(0xd0, 0x20, 0xd0)},
      {"", "print(len(items)", ")", {}, QColor(0x10, 0x10, 0x10), QColor(0xc0, 0x60, 0x00)},
      {"7", " if x:", "!", QColor(0xa0, 0xa0, 0xa0), QColor(0x00, 0x00, 0xc0), QColor(0xe0, 0x30, 0x30)},
      // A grey digit as wide as a square icon beside dark code: grey is a shade, not a colour.
      {"4", " def load(path):", "", QColor(0x90, 0x90, 0x90), QColor(0x10, 0x10, 0x60), {}},
      {"8", " return f.read()", "", QColor(0xa0, 0xa0, 0xa0), QColor(0x00, 0x00, 0x00), {}},
  };
  for (const auto& c : cases) {
    for (int pixels : {11, 13, 16}) {
      QImage image = filled({420, 40}, Qt::white);
      QFont font(QStringLiteral("DejaVu Sans Mono"));
      font.setPixelSize(pixels);
      QPainter p(&image);
      p.setFont(font);
      const QFontMetrics metrics(font);
      QRect ink;
      int x = 6;
      for (const auto& [text, colour] : {std::pair{c.first, c.firstColour}, std::pair{c.rest, c.restColour},
                                         std::pair{c.last, c.lastColour}}) {
        const QString t = QString::fromLatin1(text);
        if (t.isEmpty()) continue;
        p.setPen(colour);
        p.drawText(QPoint(x, 26), t);
        ink |= metrics.tightBoundingRect(t.trimmed()).translated(x + (t.startsWith(' ') ? metrics.horizontalAdvance(' ') : 0), 26);
        x += metrics.horizontalAdvance(t);
      }
      p.end();
      const auto lines = ScreenTextPreparation::locateLines(image);
      ASSERT_EQ(lines.size(), 1u) << c.rest << " " << pixels;
      EXPECT_TRUE(fitsAround(lines[0], ink, 3)) << c.first << c.rest << c.last << " " << pixels;
    }
  }
}

// A "|" between words of a terminal line, one dark column with a paler one beside it where the
// font set it between two pixels: the pale column is the bar's own edge, not a letter the bar
// touches as a caret would, so the bar stays whole in the pixels the line is read from ("ls ~ |
// wc -l" lost its bar, and with it the line's cells: "ls ~ wc -1").
TEST(ScreenTextPreparation, KeepsABarWhoseEdgeIsAPaleColumnBesideIt) {
  for (int edge : {-1, 1}) {
    QImage image = filled({300, 36}, Qt::white);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(16);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawText(QPoint(8, 24), QStringLiteral("$ ls ~   wc -l"));
    const QFontMetrics metrics(font);
    // The bar in the middle of the eighth cell, from the letters' top to below the baseline.
    const int bar = 8 + metrics.horizontalAdvance(QStringLiteral("$ ls ~ ")) + metrics.horizontalAdvance(QLatin1Char(' ')) / 2;
    const QRect letters = metrics.tightBoundingRect(QStringLiteral("l")).translated(8, 24);
    p.fillRect(QRect(bar, letters.top() - 1, 1, letters.height() + 4), QColor(12, 12, 12));
    p.fillRect(QRect(bar + edge, letters.top(), 1, letters.height() + 2), QColor(200, 200, 200));
    p.end();
    const QPoint middle(bar, letters.center().y());
    bool barKept = false;
    for (const auto& block : ScreenTextPreparation().prepare(image)) {
      if (block.line.isNull()) continue;
      const QPoint in = middle - block.source.topLeft();
      barKept = barKept || (block.line.rect().contains(in) && qGray(block.line.pixel(in)) < 128);
    }
    EXPECT_TRUE(barKept) << "pale edge at " << edge;
  }
}
