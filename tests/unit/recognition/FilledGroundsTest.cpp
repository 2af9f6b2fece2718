// Text on boxes of their own flat colour, as terminals draw reverse video and coloured cells and
// as flat buttons are drawn: each box is a ground, not a glyph, and a word on one stays in its row.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include "platform/tesseract/TesseractTextRecognitionEngine.h"
#include "screentext/CorrectionRules.h"
#include "screentext/FilledGrounds.h"
#include "screentext/ScreenTextPreparation.h"

using namespace vm;
using screentext::CorrectionRule;
using screentext::CorrectionRuleOff;

namespace {

// One run of a terminal row: its text, and the box behind it (none when `fill` is invalid), with a
// one-pixel frame of `frame` along its edge when that is valid.
struct CellRun {
  const char* text;
  QColor ink;
  QColor fill = QColor();
  QColor frame = QColor();
};

// A terminal of DejaVu Sans Mono at `pixels` px, its cells as tall as the font's line: rows of
// runs drawn cell by cell from x = 4, one row under the other with no space between (coloured rows
// touch). `boxes` gets each filled run's cells.
QImage drawnTerminal(const std::vector<std::vector<CellRun>>& rows, int pixels, QColor ground,
                     std::vector<QRect>* boxes = nullptr) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(pixels);
  const QFontMetrics metrics(font);
  const int cell = metrics.horizontalAdvance(QLatin1Char('m')), rowHeight = metrics.height();
  int widest = 0;
  for (const auto& row : rows) {
    int cells = 0;
    for (const CellRun& run : row) cells += int(QString::fromLatin1(run.text).size());
    widest = std::max(widest, cells);
  }
  QImage image(8 + cell * (widest + 2), 8 + rowHeight * int(rows.size() + 1), QImage::Format_RGB32);
  image.fill(ground);
  QPainter p(&image);
  p.setFont(font);
  for (size_t r = 0; r < rows.size(); ++r) {
    const int top = 4 + rowHeight * int(r);
    int column = 0;
    for (const CellRun& run : rows[r]) {
      const QString text = QString::fromLatin1(run.text);
      const QRect box(4 + cell * column, top, cell * int(text.size()), rowHeight);
      if (run.fill.isValid()) {
        p.fillRect(box, run.fill);
        if (boxes) boxes->push_back(box);
      }
      if (run.frame.isValid()) {
        p.setPen(run.frame);
        p.drawRect(box.adjusted(0, 0, -1, -1));
      }
      p.setPen(run.ink);
      for (qsizetype i = 0; i < text.size(); ++i) p.drawText(QPoint(box.left() + cell * int(i), top + metrics.ascent()), text.mid(i, 1));
      column += int(text.size());
    }
  }
  return image;
}

QString readText(const QImage& image) {
  TesseractTextRecognitionEngine engine;
  QStringList read;
  for (const auto& line : engine.recognize(image, {QStringLiteral("en-US")})) read.append(line.text);
  return read.join(QLatin1Char('\n'));
}

const QColor kBlack(0x00, 0x00, 0x00), kDark(0x20, 0x20, 0x20), kGrey(0xe5, 0xe5, 0xe5), kGreen(0x00, 0xcd, 0x00), kBlue(0x00, 0x00, 0xee),
    kRed(0xcd, 0x00, 0x00), kCyan(0x00, 0xcd, 0xcd);

}  // namespace

// Each box holding text is found as drawn: a word flush in its cells (glyphs touching the box's
// sides), a box right under another box, a box whose word's underscore reaches its last row, one
// cell in reverse video (a block cursor on a letter, even one whose strokes cover both sides). A
// box without text (a cursor, a swatch), a box about as wide as tall (a check box), the inside of a
// frame on the ground's own colour (a text field) and a face holding lines apart (a window's) are
// none.
TEST(FilledGrounds, BoxesHoldingTextAreFoundAsDrawn) {
  const struct {
    const char* what;
    std::vector<std::vector<CellRun>> rows;
    size_t boxes;  // how many of the drawn boxes hold text and are found
  } cases[] = {
      {"a search match flush in its cells", {{{"match ", kGrey}, {"foo_bar", kDark, kGrey}, {" found", kGrey}}}, 1},
      {"rows of boxes touching",
       {{{" 4172 ada  20  0 812M ", kDark, kCyan}}, {{" Save ", kGrey, kBlue}, {" ", kGrey}, {" Delete ", kGrey, kRed}}},
       3},
      {"a status bar the width of the row", {{{"[0] 0:bash* 1:vim-  \"build\" 12:07", kDark, kGreen}}}, 1},
      {"boxes of one colour touching at a corner",
       {{{"int ", kGrey}, {"total", kDark, kGrey}, {" = 0;", kGrey}}, {{"  ", kGrey}, {"total", kDark, kGrey}, {" += i;", kGrey}}},
       2},
      {"a cursor on a letter", {{{"git com", kGrey}, {"m", kDark, kGrey}, {"it", kGrey}}}, 1},
      {"cursors on signs that fill their cells", {{{"#", kDark, kGrey}, {"include ", kGrey}, {"4", kDark, kGrey}, {"0", kGrey}}}, 2},
      {"a box without text", {{{"ls ", kGrey}, {"   ", kGrey, kGrey}}}, 0},
      {"a box about as wide as tall", {{{"x ", kDark, kGrey}, {" Remember me", kGrey}}}, 0},
      {"the inside of a frame", {{{" Disk usage: 73% ", kGrey, kDark, kBlack}}}, 0},
      {"a face holding lines apart",
       {{{"                ", kDark, kGrey}},
        {{" Saved 12 files ", kDark, kGrey}},
        {{"                ", kDark, kGrey}},
        {{" Close it       ", kDark, kGrey}}},
       0},
  };
  for (const auto& c : cases) {
    for (int pixels : {11, 13, 16}) {
      std::vector<QRect> drawn;
      const QImage image = drawnTerminal(c.rows, pixels, kDark, &drawn);
      const std::vector<QRect> found = screentext::filledGrounds(screentext::Pixels(image));
      ASSERT_EQ(found.size(), c.boxes) << c.what << " at " << pixels << " px";
      for (const QRect& box : found) {
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), box), drawn.end())
            << c.what << " at " << pixels << " px: found " << box.x() << "," << box.y() << " " << box.width() << "x"
            << box.height();
      }
    }
  }
}

// Large letters' thick strokes are no boxes, though a stroke's end is as flat as a box's side for a
// few rows (a "t"'s foot enlarged twice read "t ext").
TEST(FilledGrounds, LargeLettersStrokesAreNoBoxes) {
  QImage words(1600, 200, QImage::Format_RGB32);
  words.fill(Qt::white);
  QPainter p(&words);
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(100);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QPoint(40, 140), QStringLiteral("Wide window text"));
  p.end();
  for (const QImage& image : {words, words.scaled(words.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)}) {
    EXPECT_TRUE(screentext::filledGrounds(screentext::Pixels(image)).empty()) << image.width();
    EXPECT_EQ(readText(image).toStdString(), "Wide window text") << image.width();
  }
}

// Read whole: a word in reverse video comes back in its row, in order; a status bar keeps its first
// sign; the words of coloured buttons are read on their own colours (read as ink, each box was a
// dark blot); a cursor alone on the prompt line under them is no letter.
TEST(FilledGrounds, TextOnFilledBoxesIsReadInItsRow) {
  const struct {
    const char* what;
    std::vector<std::vector<CellRun>> rows;
    const char* text;
  } cases[] = {
      {"a search match", {{{"match ", kGrey}, {"foo_bar", kDark, kGrey}, {" found in 3 files", kGrey}}},
       "match foo_bar found in 3 files"},
      {"a mode in reverse video", {{{"-- INSERT --", kDark, kGrey}, {"  42 lines, 1536 bytes", kGrey}}},
       "-- INSERT -- 42 lines, 1536 bytes"},
      {"a status bar", {{{"[0] 0:bash* 1:vim- 2:htop  12:07 17-Dec-26", kDark, kGreen}}},
       "[0] 0:bash* 1:vim- 2:htop 12:07 17-Dec-26"},
      {"buttons and a cursor",
       {{{" Save ", kGrey, kBlue}, {" ", kGrey}, {" Delete ", kGrey, kRed}}, {{" ", kGrey, kGrey}}},
       "Save Delete"},
      // Keys' names flush against their numbers, as a terminal program's key bar sets them: no
      // space between what stands in neighbouring cells.
      {"a key bar", {{{"F2", kGrey}, {"Setup ", kDark, kCyan}, {"F3", kGrey}, {"Search ", kDark, kCyan}, {"F10", kGrey}, {"Quit", kDark, kCyan}}},
       "F2Setup F3Search F10Quit"},
      // Search matches inside words, on consecutive lines whose boxes touch at a corner.
      {"search matches",
       {{{"printf(\"", kGrey}, {"total", kDark, kGrey}, {"=%d\", n);", kGrey}}, {{"  ", kGrey}, {"total", kDark, kGrey}, {" += sum * 2;", kGrey}}},
       "printf(\"total=%d\", n);\ntotal += sum * 2;"},
      // A block cursor on a letter is read within its word, on its own colour.
      {"a cursor on a line's first sign", {{{"#", kDark, kGrey}, {"include <stdio.h>", kGrey}}}, "#include <stdio.h>"},
      {"a cursor on a digit", {{{"if (total > ", kGrey}, {"4", kDark, kGrey}, {"0) return 1;", kGrey}}},
       "if (total > 40) return 1;"},
      {"a cursor inside a word", {{{"git com", kGrey}, {"m", kDark, kGrey}, {"it -m fix", kGrey}}}, "git commit -m fix"},
      {"a cursor on a parenthesis", {{{"printf", kGrey}, {"(", kDark, kGrey}, {"\"total=%d\", n);", kGrey}}},
       "printf(\"total=%d\", n);"},
  };
  for (const auto& c : cases) {
    for (int pixels : {12, 13, 15}) {
      EXPECT_EQ(readText(drawnTerminal(c.rows, pixels, kDark)).toStdString(), c.text) << c.what << " at " << pixels << " px";
    }
  }
}

// Without the rule a block cursor's letter is a blot in its word: the word is misread.
TEST(FilledGrounds, WithoutTheRuleACursorsLetterIsNotRead) {
  const QImage image = drawnTerminal({{{"#", kDark, kGrey}, {"include <stdio.h>", kGrey}}}, 13, kDark);
  const CorrectionRuleOff off(CorrectionRule::ReversedCells);
  EXPECT_EQ(screentext::filledGrounds(screentext::Pixels(image)).size(), 0u);
  EXPECT_NE(readText(image).toStdString(), "#include <stdio.h>");
}

// Without the rule the row is cut at the box and read as three lines, as before it.
TEST(FilledGrounds, WithoutTheRuleAWordOnABoxIsALineOfItsOwn) {
  const QImage image =
      drawnTerminal({{{"match ", kGrey}, {"foo_bar", kDark, kGrey}, {" found in 3 files", kGrey}}}, 13, kDark);
  const CorrectionRuleOff off(CorrectionRule::RowsAcrossFills);
  EXPECT_EQ(readText(image).toStdString(), "match\nfoo_bar\nfound in 3 files");
}

// A box cut by the picture's edge (a window captured alone whose selected row header, white on
// blue, starts at its first column) is a ground as much as one with another ground beside it.
TEST(FilledGrounds, ABoxAtThePicturesEdgeIsFound) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(13);
  for (const bool left : {true, false}) {
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRect box(left ? 0 : 160, 10, 40, 17);
    QPainter p(&image);
    p.fillRect(box, QColor(0x35, 0x84, 0xe4));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("12"));
    p.setPen(Qt::black);
    p.drawText(QRect(left ? 50 : 10, 10, 100, 17), Qt::AlignVCenter, QStringLiteral("Region"));
    p.end();
    const std::vector<QRect> found = screentext::filledGrounds(screentext::Pixels(image));
    EXPECT_NE(std::find(found.begin(), found.end(), box), found.end()) << (left ? "left" : "right") << " edge";
  }
}
