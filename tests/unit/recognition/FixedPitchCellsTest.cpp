// A line of a fixed-pitch font spaced by its cells, and the signs its cells' shapes decide,
// against a line drawn here pixel by pixel.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "CorrectionFixture.h"
#include "screentext/CorrectionRules.h"
#include "screentext/ScreenTextCorrection.h"

using namespace vm;
using namespace correction_test;

namespace {

// A line in a fixed-pitch font with cells 7 px wide from column 2: each character of `cells` is
// drawn centred in its cell (a lowercase letter an x-high block, "k" a stem and an arm a pixel
// apart, "." a dot on the baseline, ":"
// two, "," one with a tail below it, "_" a bar below it as wide as its cell, "~" a wave, '"' two
// ticks two pixels apart, "/" a slanted stroke, brackets and parentheses from above the letters to
// below the baseline, "$" an S with a faint stroke out of both ends, "z" a letter over a faint
// rule, "w" a letter as wide as its cell whose last column stands a pixel apart, "m" a letter in a light colour of which only a wave at the x-height is as dark as ink, "`"
// a quote in a light colour (faint ink only), "%" three short strokes a pixel apart on the
// baseline (what ink an antialiased glyph's faint joins leave), "^" an underscore too pale to be ink, "=" an
// underscore a pixel short of its cell's right side, "{" a capital whose foot meets the
// underscore before it, "-" a bar at the letters' middle as wide as its cell, "'" a tick, "!" a tick two pixels wide, "W" a letter as wide as its cell in two halves with no column between, "\u2013" a hyphen too pale to be ink, "\u2236" a colon too pale to be ink, "\u2033" two ticks so close that only their inner columns are ink, "|" a stem set off its cell's middle, "\u00af" a short dash at the x-height, "V" a letter whose first column touches the glyph before it and whose last two columns stand apart with no column between, " " nothing, any other sign a block from the capitals' top).
// Returns the cells' boxes.
std::vector<QRect> drawFixedPitch(Line& line, const QString& cells) {
  std::vector<QRect> boxes;
  for (qsizetype k = 0; k < cells.size(); ++k) {
    const int left = 2 + 7 * int(k);
    const QChar c = cells[k];
    if (c == QLatin1Char('.')) {
      line.pattern(left + 2, 11, {"##", "##"});
    } else if (c == QLatin1Char('_')) {
      line.pattern(left, 14, {"#######"});
    } else if (c == QLatin1Char('\'')) {
      line.pattern(left + 3, 2, {"#", "#", "#"});
    } else if (c == QLatin1Char('!')) {  // a tick two pixels wide, as a small font draws it
      line.pattern(left + 3, 3, {"##", "##", "##"});
    } else if (c == QLatin1Char('W')) {  // as wide as its cell, in two halves with no column between
      line.pattern(left, 6, {"###", "###", "###"});
      line.pattern(left + 3, 10, {"####", "####", "####"});
    } else if (c == QChar(0x2013)) {  // a hyphen set across two pixel rows: faint, no ink
      line.pattern(left + 1, 8, {"++++++", "++++++"});
    } else if (c == QChar(0x2033)) {  // a double quote at 10 px
      line.pattern(left + 2, 2, {"+##+", "+##+", "+##+"});
    } else if (c == QChar(0x2236)) {  // a colon in a light colour: faint, no ink
      line.pattern(left + 2, 6, {"++", "++"});
      line.pattern(left + 2, 11, {"++", "++"});
    } else if (c == QLatin1Char('V')) {  // touching the glyph before it; its thin end apart
      line.pattern(left - 1, 6, {"#####..", "#####..", "#####..", ".......", ".....##", ".....##", ".....##"});
    } else if (c == QLatin1Char('-')) {  // as wide as its cell: hyphens side by side touch
      line.pattern(left, 9, {"#######"});
    } else if (c == QLatin1Char('%')) {
      line.pattern(left + 1, 10, {"#.#.#", "#.#.#", "#.#.#"});
    } else if (c == QLatin1Char('^')) {
      line.pattern(left, 14, {"+++++++"});
    } else if (c == QLatin1Char('=')) {
      line.pattern(left, 14, {"######"});
    } else if (c == QLatin1Char('{')) {
      line.block(left + 1, 5, 3);
      line.pattern(left, 13, {".#", "##"});
    } else if (c == QLatin1Char('~')) {
      line.pattern(left + 1, 4, {".##..", "#..##"});
    } else if (c == QLatin1Char('/')) {
      line.pattern(left + 1, 3, {"....#", "....#", "...#.", "...#.", "..#..", "..#..", ".#...", ".#...", "#....", "#...."});
    } else if (c == QLatin1Char('"')) {
      line.pattern(left + 2, 2, {"#..#", "#..#", "#..#"});
    } else if (c == QLatin1Char('`')) {
      line.pattern(left + 2, 2, {"+..+", "+..+", "+..+"});
    } else if (c == QLatin1Char('m')) {
      line.pattern(left + 1, 6, {".##..", "#..##", "+.+.+", "+.+.+", "+.+.+", "+.+.+", "+.+.+"});
    } else if (c == QLatin1Char(',')) {
      line.pattern(left + 2, 11, {"##", "##", ".#", "#."});
    } else if (c == QLatin1Char('[') || c == QLatin1Char(']')) {
      const char* arm = "###";
      const char* stroke = c == QLatin1Char('[') ? "#.." : "..#";
      line.pattern(left + 2, 2, {arm, stroke, stroke, stroke, stroke, stroke, stroke, stroke, stroke, stroke, stroke, stroke, arm});
    } else if (c == QLatin1Char('(')) {
      line.pattern(left + 2, 2, {"..#", ".#.", "#..", "#..", "#..", "#..", "#..", "#..", "#..", "#..", "#..", ".#.", "..#"});
    } else if (c == QLatin1Char(')')) {
      line.pattern(left + 2, 2, {"#..", ".#.", "..#", "..#", "..#", "..#", "..#", "..#", "..#", "..#", "..#", ".#.", "#.."});
    } else if (c == QLatin1Char('w')) {  // as wide as its cell, its last stroke a pixel apart
      line.block(left, 5);
      line.block(left + 6, 1);
    } else if (c == QChar(0xAF)) {  // a short dash high in its cell, at the x-height
      line.pattern(left + 1, 6, {"#####"});
    } else if (c == QLatin1Char('|')) {  // a stem set off its cell's middle, a pixel and a half to the left
      line.block(left + 1, 2, 2);
    } else if (c == QLatin1Char('k')) {  // its arm a pixel apart from its stem
      line.block(left + 1, 2, 2);
      line.block(left + 4, 2);
    } else if (c == QLatin1Char(':')) {
      line.pattern(left + 2, 6, {"##", "##", "..", "..", "..", "##", "##"});
    } else if (c == QLatin1Char('$')) {  // an S a pixel above the x-height, a faint stroke out of both ends
      line.pattern(left + 1, 3, {"..+..", ".###.", "#....", "#....", ".###.", "....#", "....#", "....#", "#...#", ".###.", "..+..", "..+.."});
    } else if (c == QLatin1Char('z')) {  // a letter above the x-height over a faint rule as wide as its cell
      line.block(left + 1, 5, 4);
      line.pattern(left, 13, {"+++++++", "+++++++"});
    } else if (c.isLetter() && c.isLower()) {
      line.block(left + 1, 5);
    } else if (c != QLatin1Char(' ')) {
      line.block(left + 1, 5, 3);
    }
    boxes.push_back(QRect(left, 0, 7, 16));
  }
  return boxes;
}

// The words the recognizer read: `read` with its own spaces; its k-th sign from the cell
// `cellOf[k]` (a box a pixel to the left, as the recognizer's boxes often are).
std::vector<Word> readCells(const QString& read, const std::vector<int>& cellOf, const std::vector<QRect>& cells,
                            double confidence = kUnsure) {
  std::vector<Word> words;
  size_t k = 0;
  for (const QString& text : read.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    std::vector<Symbol> symbols;
    for (QChar c : text) symbols.push_back(symbol(QString(c), cells[size_t(cellOf[k++])].adjusted(-1, 0, -1, 0)));
    words.push_back(word(text, confidence, std::move(symbols)));
  }
  return words;
}

// Glyphs given as rows ('#' ink, '+' faint), each drawn a column into its cell 7 px wide from
// column 2 and from row `topOf(k)`; returns the cells' boxes.
template <class TopOf>
std::vector<QRect> drawGlyphRows(Line& line, const std::vector<const std::vector<const char*>*>& glyphs, TopOf topOf) {
  std::vector<QRect> cells;
  for (size_t k = 0; k < glyphs.size(); ++k) {
    const int left = 2 + 7 * int(k);
    for (size_t row = 0; row < glyphs[k]->size(); ++row) line.pattern(left + 1, topOf(k) + int(row), {(*glyphs[k])[row]});
    cells.push_back(QRect(left, 0, 7, 16));
  }
  return cells;
}

// x-high letters "s" and "r" to draw beside a glyph under test.
const std::vector<const char*> kSmallS = {".####", "#....", "#....", ".###.", "....#", "....#", "####."};
const std::vector<const char*> kSmallR = {"#.###", "##...", "#....", "#....", "#....", "#....", "#...."};

}  // namespace

TEST(ScreenTextCorrection, SpacesALineOfAFixedPitchFontByItsCells) {
  struct Case {
    const char* cells;  // what the line shows
    const char* read;   // what the recognizer read
    std::vector<int> cellOf;
    const char* spaced;  // the line spaced by its cells; "" for none
  };
  const Case cases[] = {
      // The sides of a narrow glyph read as word spaces; an empty cell read as none.
      {"notes.txt", "notes .txt", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "notes.txt"},
      {"root@box:", "root@box :", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "root@box:"},
      {"ab cdefg", "abcdefg", {0, 1, 3, 4, 5, 6, 7}, "ab cdefg"},
      {"backup", "back up", {0, 1, 2, 3, 4, 5}, "backup"},  // a glyph in two marks
      {"cow rows", "cow rows", {0, 1, 2, 4, 5, 6, 7}, "cow rows"},
      // An underscore left out, or taken for a space; a tilde read as other signs or left out.
      {"photo_0042", "photo 0042", {0, 1, 2, 3, 4, 6, 7, 8, 9}, "photo_0042"},
      {"box:~/src", "box:\"/src", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "box:~/src"},
      {"box:~/src", "box: /src", {0, 1, 2, 3, 5, 6, 7, 8}, "box:~/src"},
      {"box:~/src", "box:*'/src", {0, 1, 2, 3, 4, 4, 5, 6, 7, 8}, "box:~/src"},
      // A colon's two alike dots, read as another sign.
      {"abc:~/src", "abc3~/src", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "abc:~/src"},
      // Brackets read as parentheses or letters. A comma and a parenthesis stay.
      {"[all]xy", "(all)xy", {0, 1, 2, 3, 4, 5, 6}, "[all]xy"},
      {"[all]xy", "Call]xy", {0, 1, 2, 3, 4, 5, 6}, "[all]xy"},
      {"(all)xy", "(all)xy", {0, 1, 2, 3, 4, 5, 6}, "(all)xy"},
      {"2,14,1", "2,14,1", {0, 1, 2, 3, 4, 5}, "2,14,1"},
      // A dollar sign read as "s" (its stroke through the S out of both ends); an "s", an "S" and
      // a letter over a rule stay.
      {"/srv/app$", "/srv/apps", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "/srv/app$"},
      {"/srv/apps", "/srv/apps", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "/srv/apps"},
      {"/srv/appS", "/srv/appS", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "/srv/appS"},
      {"/srv/appz", "/srv/apps", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "/srv/apps"},
      // Underscores that touch make one bar: as many underscores as the cells it spans, also
      // beside quotes (which are signs of their own, not part of the bar).
      {"__init__(x)", "_init_(x)", {0, 2, 3, 4, 5, 6, 8, 9, 10}, "__init__(x)"},
      {"abc \"__x__\"", "abc \"_x_\"", {0, 1, 2, 4, 5, 7, 8, 10}, "abc \"__x__\""},
      // A wide glyph split in two halves where its joint was too faint: one glyph.
      {"abWcdefg", "abwcdefg", {0, 1, 2, 3, 4, 5, 6, 7}, "abwcdefg"},
      // A hyphen too pale to be ink, read or not ("ls -l" read "1s -1" where the cells gave up).
      {"ls \u2013l xyz", "ls -l xyz", {0, 1, 3, 4, 6, 7, 8}, "ls -l xyz"},
      {"ls \u2013l xyz", "ls l xyz", {0, 1, 4, 6, 7, 8}, "ls -l xyz"},
      // So is a colon (a prompt's grey ":" between bold words read "-").
      {"ab\u2236~/xyz", "ab-~/xyz", {0, 1, 2, 3, 4, 5, 6, 7}, "ab:~/xyz"},
      {"ab\u2236~/xyz", "ab~/xyz", {0, 1, 3, 4, 5, 6, 7}, "ab:~/xyz"},
      // The thin end of a glyph touching the one before it ("-rw-" at 14 px), also one.
      {"abcrVdef", "abcrwdef", {0, 1, 2, 3, 4, 5, 6, 7}, "abcrwdef"},
      // A quote's ticks read as several quotes or an asterisk; an asterisk's glyph stays one.
      {"ab'x'cdef", "ab'''x'cdef", {0, 1, 2, 2, 2, 3, 4, 5, 6, 7, 8}, "ab'x'cdef"},
      {"ab'x'cdef", "ab'x*cdef", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "ab'x'cdef"},
      {"ab'x!cdef", "ab'x*cdef", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "ab'x'cdef"},
      {"ab\"x\u2033cdef", "ab\"x*cdef", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "ab\"x\"cdef"},
      {"ab\"x\"cdef", "ab''x\"cdef", {0, 1, 2, 2, 3, 4, 5, 6, 7, 8}, "ab\"x\"cdef"},
      {"ab*cdefg", "ab*cdefg", {0, 1, 2, 3, 4, 5, 6, 7}, "ab*cdefg"},
      // Underscores a pixel apart are a bar too; one whose bar meets the next glyph is still one;
      // an antialiased underscore too pale to be ink is one, but a pale rule under letters on both
      // sides is an underline under a space.
      {"ab==cdef", "ab cdef", {0, 1, 4, 5, 6, 7}, "ab__cdef"},
      {"def_{xyz", "defXxyz", {0, 1, 2, 4, 5, 6, 7}, "def_Xxyz"},
      {"my^notes", "my notes", {0, 1, 3, 4, 5, 6, 7}, "my_notes"},
      // Glyphs in fragments, more of them than letters: a letter's width is still the letters'.
      {"ab%%%%cd", "abxxxxcd", {0, 1, 2, 3, 4, 5, 6, 7}, "abxxxxcd"},
      {"zzz^zzzz", "zzz zzzz", {0, 1, 2, 4, 5, 6, 7}, "zzz zzzz"},
      // A light letter's top alone as dark as ink is no tilde; a real tilde stays one.
      {"name~/x", "name~/x", {0, 1, 2, 3, 4, 5, 6}, "name~/x"},
      // A sign read in a cell without ink, beside a word's last glyph, is left out; one read
      // beside a glyph over its ink stays. An "@" read as a round capital first is the "@".
      {"abc  def", "abc= def", {0, 1, 2, 3, 5, 6, 7}, "abc def"},
      {"abcdefg", "abcXdefg", {0, 1, 2, 2, 3, 4, 5, 6}, "abcXdefg"},
      {"ab@cdef", "abQ@cdef", {0, 1, 2, 2, 3, 4, 5, 6}, "ab@cdef"},
      // A zero alone between blank cells read "@" (it stands on the baseline, an "@" below it).
      {"ab 0 cdef", "ab @ cdef", {0, 1, 3, 5, 6, 7, 8}, "ab 0 cdef"},
      // Ink the reading has nothing for: a glyph of one cell, also at either end of the line, is
      // left for the cells like it on other lines to tell; a cell without ink that holds a pale sign keeps what was read there
      // (a grey ":" beside bold words), and where nothing was, there is no telling.
      {"abcdefgh", "abc efgh", {0, 1, 2, 4, 5, 6, 7}, "abc\uFFFCefgh"},
      {"abcdefgh", "bcdefgh", {1, 2, 3, 4, 5, 6, 7}, "\uFFFCbcdefgh"},
      {"abcdefgh", "abcdefg", {0, 1, 2, 3, 4, 5, 6}, "abcdefg\uFFFC"},
      {"f(`abc`)", "f(\"abc\")", {0, 1, 2, 3, 4, 5, 6, 7}, "f(\"abc\")"},
      {"f(`abc`)", "f(abc\")", {0, 1, 3, 4, 5, 6, 7}, ""},
      // A font may set a narrow glyph off its cell's middle (Monoid's "l"): one such glyph in a
      // dozen keeps the line's cells.
      {"abcde|fghijk", "abcde lfghijk", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "abcdelfghijk"},
      // A tilde drawn as a short dash high in its cell, read as a hyphen, stands above the line's
      // hyphens; with no hyphens to stand above, it stays as read.
      {"ab-c\u00afd-e", "ab-c-d-e", {0, 1, 2, 3, 4, 5, 6, 7}, "ab-c~d-e"},
      {"ab\u00afcdefg", "ab-cdefg", {0, 1, 2, 3, 4, 5, 6, 7}, "ab-cdefg"},
  };
  for (const Case& c : cases) {
    Line line(100);
    const auto cells = drawFixedPitch(line, QString::fromUtf8(c.cells));
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const auto spaced = correction.spacedByCells(readCells(QString::fromUtf8(c.read), c.cellOf, cells));
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", c.spaced) << c.cells << " read as " << c.read;
  }

  // A proportional font's glyphs, of many widths a pixel or two apart, fit no pitch.
  Line proportional(100);
  std::vector<Symbol> symbols;
  int left = 2;
  const QString letters = QStringLiteral("report.pdf");
  for (int width : {3, 5, 5, 5, 3, 3, 2, 5, 5, 3}) {
    const QRect box = width == 2 ? proportional.pattern(left, 11, {"##", "##"}) : proportional.block(left, width);
    symbols.push_back(symbol(letters[qsizetype(symbols.size())], box));
    left += width + (width == 2 ? 2 : 1);
  }
  std::vector<Symbol> first(symbols.begin(), symbols.begin() + 7), second(symbols.begin() + 7, symbols.end());
  EXPECT_FALSE(ScreenTextCorrection(dictionary({}), proportional.image())
                   .spacedByCells({word("report.", kUnsure, first), word("pdf", kUnsure, second)})
                   .has_value());
}

TEST(ScreenTextCorrection, ReadsFixedPitchCellsWithTheSamePixelsAsOneSign) {
  // Glyphs 5 px wide in cells 7 px wide: "r" and "o" x-high, a zero as tall as a digit; "R" an "r"
  // in a lighter colour (a word coloured apart).
  const std::map<QChar, std::vector<const char*>> shapes = {
      {QLatin1Char('r'), {"#.###", "##...", "#....", "#....", "#....", "#....", "#...."}},
      {QLatin1Char('R'), {"*.***", "**...", "*....", "*....", "*....", "*....", "*...."}},
      {QLatin1Char('o'), {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {QLatin1Char('0'), {".###.", "#...#", "#...#", "#..##", "#.#.#", "##..#", "#...#", "#...#", "#...#", ".###."}},
  };
  struct Case {
    const char* name;
    const char* cells;
    const char* read;
    std::vector<int> cellOf;
    const char* spaced;
  };
  const Case cases[] = {
      {"a cell read unlike most of its kind", "rorror", "Porror", {0, 1, 2, 3, 4, 5}, "rorror"},
      {"a cell read as two signs", "rorror", "roPpror", {0, 1, 2, 2, 3, 4, 5}, "rorror"},
      {"a cell of the same shape in a lighter colour", "rorRor", "rorPor", {0, 1, 2, 3, 4, 5}, "rorror"},
      {"two of a kind, no majority", "rorooo", "Porooo", {0, 1, 2, 3, 4, 5}, "Porooo"},
      {"three of a kind read three ways", "ror0r0", "Por0x0", {0, 1, 2, 3, 4, 5}, "Por0x0"},
      {"a zero read as a sign takes the digit", "r0r0o0", "r0r@o0", {0, 1, 2, 3, 4, 5}, "r0r0o0"},
      {"a digit never becomes a sign", "r0r0o0", "r@r@o0", {0, 1, 2, 3, 4, 5}, "r@r@o0"},
  };
  // The votes alone: a slashed zero's own shape would tell it besides (cell-zeros).
  const screentext::CorrectionRuleOff zerosOff(screentext::CorrectionRule::CellZeros);
  for (const Case& c : cases) {
    Line line(100);
    std::vector<QRect> cells;
    for (int k = 0; c.cells[k]; ++k) {
      const int left = 2 + 7 * k;
      const std::vector<const char*>& rows = shapes.at(QLatin1Char(c.cells[k]));
      const int top = c.cells[k] == '0' ? 3 : 6;
      for (size_t row = 0; row < rows.size(); ++row) line.pattern(left + 1, top + int(row), {rows[row]});
      cells.push_back(QRect(left, 0, 7, 16));
    }
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QString::fromUtf8(c.read), c.cellOf, cells));
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", c.spaced) << c.name;
  }
}

TEST(ScreenTextCorrection, ReadsARoundDigitWithInkDownBothSidesAsAZero) {
  // A digit between x-high letters in cells 7 px wide, as rows from the capitals' top.
  const std::vector<const char*> zero = {".###.", "#...#", "#...#", "#...#", "#.#.#", "#...#", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> smallZero = {".##.", "#..#", "#..#", "#..#", "####", "#..#", "#..#", "#..#", "#..#", ".##."};
  const std::vector<const char*> eight = {".###.", "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#", "#...#", ".###."};
  // A small eight whose strokes cross at its waist out to both sides, darker there than its sides
  // (the lighter '*'); a small zero whose slash does so too, and goes on inside the rows beside.
  const std::vector<const char*> smallEight = {".##.", "#..#", "#..#", "#..#", "*##*", "#..#", "#..#", "#..#", "#..#", ".##."};
  const std::vector<const char*> slashedZero = {".##.", "#..#", "#..#", "#.##", "*##*", "##.#", "#..#", "#..#", "#..#", ".##."};
  const std::vector<const char*> six = {"..##.", ".#...", "#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> zeroWithoutDot = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> nine = {".###.", "#...#", "#...#", "#...#", "#...#", ".####", "....#", "....#", "...#.", ".##.."};
  // A copyright sign is round: as wide as its cell, a little less tall than a digit.
  const std::vector<const char*> copyright = {"......", "......", ".####.", "#....#", "#.##.#", "#.#..#",
                                              "#.#..#", "#.##.#", "#....#", ".####."};
  struct Case {
    const char* name;
    const std::vector<const char*>& digit;
    const char* read;
    const char* spaced;
  };
  const Case cases[] = {
      {"a dotted zero read as 6", zero, "ro6oro", "ro0oro"},
      {"a dotted zero read as 8", zero, "ro8oro", "ro0oro"},
      {"a small zero whose dot fills its row", smallZero, "ro9oro", "ro0oro"},
      {"an eight pinched at its waist", eight, "ro8oro", "ro8oro"},
      {"a small eight crossing at its waist", smallEight, "ro8oro", "ro8oro"},
      {"a small zero whose slash crosses its middle row", slashedZero, "ro8oro", "ro0oro"},
      {"a six open at its upper right", six, "ro6oro", "ro6oro"},
      {"a nine open at its lower left", nine, "ro9oro", "ro9oro"},
      {"a dotted zero read as a capital O", zero, "roOoro", "ro0oro"},
      {"a ring without a dot read as a capital O is left to other rules", zeroWithoutDot, "roOoro", "roOoro"},
      {"a dotted zero read as a copyright sign", zero, "ro\u00A9oro", "ro0oro"},
      {"a dotted zero read as a registered sign", zero, "ro\u00AEoro", "ro0oro"},
      {"a round ring holding more than a dot", copyright, "ro\u00A9oro", "ro\u00A9oro"},
      {"a narrow ring without a dot read as a registered sign", zeroWithoutDot, "ro\u00AEoro", "ro0oro"},
  };
  const std::vector<const char*> r = {"#.###", "##...", "#....", "#....", "#....", "#....", "#...."};
  const std::vector<const char*> o = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  for (const Case& c : cases) {
    Line line(100);
    std::vector<QRect> cells;
    const std::vector<const char*>* glyphs[] = {&r, &o, &c.digit, &o, &r, &o};
    for (int k = 0; k < 6; ++k) {
      const int left = 2 + 7 * k, top = k == 2 ? 3 : 6;
      for (size_t row = 0; row < glyphs[k]->size(); ++row) line.pattern(left + 1, top + int(row), {(*glyphs[k])[row]});
      cells.push_back(QRect(left, 0, 7, 16));
    }
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QString::fromUtf8(c.read), {0, 1, 2, 3, 4, 5}, cells));
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", c.spaced) << c.name;
  }
  // "@" for a zero: only beside a digit as low as it; an "@" reaches below the baseline.
  const std::vector<const char*> one = {"..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
  const std::vector<const char*> at = {".###.", "#...#", "#.###", "#.#.#", "#.#.#", "#.#.#", "#.###", "#....", "#....", "#...#", ".###."};
  struct AtCase {
    const char* name;
    const std::vector<const char*>& glyph;
    const std::vector<const char*>& next;
    const char* read;
    const char* spaced;
  };
  const AtCase atCases[] = {
      {"a zero read as @ before a digit", zero, one, "ro@1ro", "ro01ro"},
      {"an @ a pixel below the baseline before a digit", at, one, "ro@1ro", "ro@1ro"},
      {"a dotted zero read as @ between letters", zero, o, "ro@oro", "ro0oro"},
      {"an @ between letters", at, o, "ro@oro", "ro@oro"},
  };
  for (const AtCase& c : atCases) {
    Line line(100);
    std::vector<QRect> cells;
    const std::vector<const char*>* glyphs[] = {&r, &o, &c.glyph, &c.next, &r, &o};
    for (int k = 0; k < 6; ++k) {
      const int left = 2 + 7 * k, top = k == 2 || (k == 3 && &c.next == &one) ? 3 : 6;
      for (size_t row = 0; row < glyphs[k]->size(); ++row) line.pattern(left + 1, top + int(row), {(*glyphs[k])[row]});
      cells.push_back(QRect(left, 0, 7, 16));
    }
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QString::fromUtf8(c.read), {0, 1, 2, 3, 4, 5}, cells));
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", c.spaced) << c.name;
  }
  // A line of digits only ("2024-06-09"), whose commonest top is the digits' own.
  Line digits(100);
  std::vector<QRect> cells;
  const std::vector<const char*>* glyphs[] = {&six, &zero, &nine, &six, &zero, &nine};
  for (int k = 0; k < 6; ++k) {
    const int left = 2 + 7 * k;
    for (size_t row = 0; row < glyphs[k]->size(); ++row) digits.pattern(left + 1, 3 + int(row), {(*glyphs[k])[row]});
    cells.push_back(QRect(left, 0, 7, 16));
  }
  const auto spaced = ScreenTextCorrection(dictionary({}), digits.image())
                          .spacedByCells(readCells(QStringLiteral("669669"), {0, 1, 2, 3, 4, 5}, cells));
  EXPECT_EQ(spaced ? spaced->text.toStdString() : "", "609609");
}

// Glyphs narrower than half their cell (a 10 px font's 4 px letters 3 px apart) fit a pitch of
// half the cell's too, one glyph every other cell: the letters of a word stand side by side.
TEST(ScreenTextCorrection, NarrowGlyphsAreSpacedByTheirFontsPitchNotHalfOfIt) {
  const std::vector<const char*> narrow = {"###", "#.#", "#.#", "#.#", "#.#", "#.#", "###"};
  Line line(60);
  const auto cells = drawGlyphRows(line, std::vector<const std::vector<const char*>*>(7, &narrow), [](size_t) { return 8; });
  const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                          .spacedByCells(readCells(QStringLiteral("ooooooo"), {0, 1, 2, 3, 4, 5, 6}, cells));
  EXPECT_EQ(spaced ? spaced->text.toStdString() : "", "ooooooo");
}

TEST(ScreenTextCorrection, ReadsAnEWithoutABarAsAC) {
  // x-high letters in cells 7 px wide: "sr", the glyph under test, "srs".
  const std::vector<const char*> c = {".####", "#...#", "#....", "#....", "#....", "#...#", ".###."};
  const std::vector<const char*> e = {".###.", "#...#", "#...#", "#####", "#....", "#...#", ".###."};
  const std::vector<const char*> shortBar = {".###.", "#...#", "#...#", "####.", "#....", "#...#", ".###."};
  // An "r" (its arm over its stem, nothing along its bottom but the stem) read "e".
  const std::vector<const char*> r = {"####.", "#...#", "#....", "#....", "#....", "#....", "#...."};
  // Bold: arcs two rows thick, whose inner rows span the glyph as a bar does.
  const std::vector<const char*> boldC = {".###.", "#####", "##..#", "##...", "##..#", "#####", ".###."};
  const std::vector<const char*> boldE = {".###.", "#####", "##..#", "#####", "##...", "#####", ".###."};
  struct Case {
    const char* name;
    const std::vector<const char*>& glyph;
    const char* read;
    const char* spaced;
  };
  const Case cases[] = {
      {"a c read as e", c, "sresrs", "srcsrs"},
      {"an e whose bar meets its right side", e, "sresrs", "sresrs"},
      {"an e whose bar stops a pixel short", shortBar, "sresrs", "sresrs"},
      {"a c read as c", c, "srcsrs", "srcsrs"},
      {"an r read as e", r, "sresrs", "sresrs"},
      {"a bold c read as e", boldC, "sresrs", "srcsrs"},
      {"a bold e", boldE, "sresrs", "sresrs"},
  };
  for (const Case& k : cases) {
    Line line(60);
    const auto cells = drawGlyphRows(line, {&kSmallS, &kSmallR, &k.glyph, &kSmallS, &kSmallR, &kSmallS}, [](size_t) { return 6; });
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QString::fromUtf8(k.read), {0, 1, 2, 3, 4, 5}, cells));
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", k.spaced) << k.name;
  }
}


TEST(ScreenTextCorrection, ReadsAnSWithAStrokeOutOfBothEndsAsADollarSign) {
  // From a row above the capitals' top: a dollar sign whose stroke reaches a row out of both ends
  // (10 px) or two below, and S's whose antialiased arcs leave faint ink a row out, wider or
  // shifted.
  const std::vector<const char*> dollarOneRow = {"..+..", ".###.", "#....", "#....", ".###.", "....#", "....#", "....#", "#...#", ".###.", "..+.."};
  const std::vector<const char*> dollarTwoRows = {"..+..", ".###.", "#....", "#....", ".###.", "....#", "....#", "....#", "#...#", ".###.", "..+..", "..+.."};
  const std::vector<const char*> wideArcs = {".+++.", ".###.", "#....", "#....", ".###.", "....#", "....#", "....#", "#...#", ".###.", "..+.."};
  const std::vector<const char*> shiftedArcs = {"..+..", ".###.", "#....", "#....", ".###.", "....#", "....#", "....#", "#...#", ".###.", "...+."};
  struct Case {
    const char* name;
    const std::vector<const char*>& glyph;
    bool cellDollar;
  };
  const Case cases[] = {
      {"a stroke a row out of both ends", dollarOneRow, true},
      {"a stroke two rows below", dollarTwoRows, true},
      {"an S's arc wider than a stroke", wideArcs, false},
      {"an S's arcs in other columns", shiftedArcs, false},
  };
  const std::vector<const char*> o = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The glyph under test from row 3, the o's from row 6.
    auto topOf = [](size_t k) { return k == 2 || k == 5 ? 3 : 6; };
    // In a fixed-pitch line, each glyph in a cell of its own.
    Line cellLine(100);
    const auto ownCells = drawGlyphRows(cellLine, {&o, &o, &c.glyph, &o, &o, &c.glyph, &o}, topOf);
    const ScreenTextCorrection cellCorrection(dictionary({}), cellLine.image());
    const auto spaced = cellCorrection.spacedByCells(readCells(QStringLiteral("oosooso"), {0, 1, 2, 3, 4, 5, 6}, ownCells));
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(spaced->text == QStringLiteral("oo$oo$o"), c.cellDollar) << spaced->text.toStdString();
  }
}

TEST(ScreenTextCorrection, ReadsSignsThatChangeMeaningByTheirCellsShape) {
  // Glyphs of a bitmap font from the capitals' top (row 3) to the baseline (row 12) or below it,
  // between x-high o's: the sign the glyph's shape tells, whatever the recognizer read there.
  const std::vector<const char*> dollarWithin = {"..#..", ".####", "#.#..", "#.#..", ".###.", "..#.#", "..#.#", "####.", "..#..", "..#.."};
  const std::vector<const char*> t = {".#...", ".#...", ".#...", "####.", ".#...", ".#...", ".#...", ".#...", ".#..#", "..##."};
  const std::vector<const char*> plus = {"..#..", "..#..", "..#..", "..#..", "#####", "..#..", "..#..", "..#..", "..#..", "..#.."};
  const std::vector<const char*> semicolon = {".....", ".....", ".....", "..##.", "..##.", ".....", ".....", ".....", "..##.", "..#..", ".#..."};
  const std::vector<const char*> lowColon = {".....", ".....", ".....", "..##.", "..##.", ".....", ".....", ".....", ".....", "..##.", "..##."};
  const std::vector<const char*> capitalG = {".###.", "#...#", "#....", "#....", "#....", "#..##", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> six = {"..##.", ".#...", "#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#", ".###."};
  // An antialiased G whose bar meets its side in faint pixels only: no ink closes a bowl.
  const std::vector<const char*> faintBarG = {".###.", "#...#", "#....", "#....", "#....", "#++##", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> closingBrace = {"##...", "..#..", "..#..", "..#..", "..#..", "...##", "..#..", "..#..", "..#..", "..#..", "##..."};
  const std::vector<const char*> openingBrace = {"...##", "..#..", "..#..", "..#..", "..#..", "##...", "..#..", "..#..", "..#..", "..#..", "...##"};
  // A brace of ten rows, its point a row above the middle (Terminus at 14 px).
  const std::vector<const char*> evenBrace = {"##..", "..#.", "..#.", "..#.", "...#", "..#.", "..#.", "..#.", "..#.", "##.."};
  const std::vector<const char*> three = {".###.", "#...#", "....#", "....#", "..##.", "....#", "....#", "....#", "#...#", ".###."};
  const std::vector<const char*> question = {".###.", "#...#", "....#", "...#.", "..#..", "..#..", ".....", ".....", "..#..", "..#.."};
  const std::vector<const char*> two = {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#....", "#....", "#....", "#####"};
  // Ticks high in the cell: leaning down to the right (a thin one's ends only faint), upright,
  // leaning the other way.
  const std::vector<const char*> backtick = {"#....", ".#...", "..#.."};
  const std::vector<const char*> thinBacktick = {"+....", ".#...", "..#..", "...+."};
  const std::vector<const char*> upright = {"..#..", "..#..", "..#.."};
  const std::vector<const char*> acute = {"...#.", "..#..", ".#..."};
  // An equals sign as low as a small font sets it: two alike bars, the lower by the baseline.
  const std::vector<const char*> lowEquals = {".....", ".....", ".....", ".....", ".....", ".....", "#####", ".....", "#####"};
  // An equals sign of two close bars, antialiased alike at their left ends: not mirrored, as flat
  // as a tilde's wave, but stacked.
  const std::vector<const char*> closeEquals = {".....", ".....", ".....", ".....", "+####", ".....", "+####"};
  // A zero cut in two by a slash from its upper right to its lower left, and an at sign whose ring
  // opens where its inner bowl's stroke runs out.
  const std::vector<const char*> slashedZero = {".###.", "#...#", "#...#", "#..##", "#.#.#",
                                                "#.#.#", "##..#", "#...#", "#...#", ".###."};
  const std::vector<const char*> atSign = {".###.", "#...#", "#.###", "##.##", "##.##",
                                           "#.###", "#....", "#....", "#...#", ".###."};
  // A serifed el: an arm to the left at its top alone; a closing bracket has one at its foot too.
  const std::vector<const char*> serifedEl = {"###..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};
  const std::vector<const char*> footedEl = {"###..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..###"};
  // A bitmap font's quote, a wedge three pixels wide at its top, and a double quote whose ticks touch.
  const std::vector<const char*> wedge = {".###.", ".###.", "..#.."};
  const std::vector<const char*> touchingTicks = {".###.", ".#.#.", ".#.#."};
  // Two ticks a column wide each that touch, with faint edges (an antialiased double quote at
  // 10 px), and a bitmap font's single tick two pixels wide.
  const std::vector<const char*> softTouchingTicks = {"##+", "##+", "##+"};
  const std::vector<const char*> wideTick = {"##", "##", "##"};
  // An opening parenthesis from the line's top to below the baseline, and a capital C on it.
  const std::vector<const char*> openingParenthesis = {"..##", ".#..", "#...", "#...", "#...", "#...", "#...", "#...", "#...", ".#..", "..##"};
  const std::vector<const char*> roundC = {".###.", "#...#", "#....", "#....", "#....", "#....", "#....", "#....", "#...#", ".###."};
  // A backtick two pixels wide, as narrow as an upright tick.
  const std::vector<const char*> narrowBacktick = {"#.", "##", ".#"};
  // A backtick of strokes two pixels thick, as wide as it is tall (a large font's), and a tilde
  // whose wave leans down to the right over the same rows but is twice as wide.
  const std::vector<const char*> thickBacktick = {"##..", ".##.", "..##"};
  const std::vector<const char*> wideTilde = {".##...", "#..#.#", "....#."};
  // A caret high in the cell; an asterisk whose lower arms part as a caret's legs do, and an "A"
  // on the baseline.
  const std::vector<const char*> caret = {"..#..", ".#.#.", "#...#"};
  // A caret set lower, from the x-height's top down to its middle row (Oxygen Mono at 12 px).
  const std::vector<const char*> lowCaret = {"..#..", ".#.#.", ".#.#.", "#...#", "#...#"};
  const std::vector<const char*> asterisk = {"..#..", "..#..", "#####", ".#.#.", "#...#"};
  const std::vector<const char*> capitalA = {"..#..", ".#.#.", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "#...#"};
  // A tilde so flat that its ink is a bar, its faint edges rising on the left and falling on the
  // right; an antialiased hyphen's faint rows lie along all of it.
  const std::vector<const char*> flatTilde = {".....", ".....", ".....", ".....", ".+...", "####.", "...+."};
  const std::vector<const char*> softHyphen = {".....", ".....", ".....", ".....", "++++.", "####.", "++++."};
  // A capital I's bars reach out alike on both sides; a one's flag and an el's arm to the left alone.
  const std::vector<const char*> capitalI = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
  const std::vector<const char*> one = {"..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
  struct Case {
    const char* name;
    const std::vector<const char*>& glyph;
    const char* read;
    const char* sign;
    int top = 3;  // the glyph's top row; the o's around it stand from row 6 to 12
  };
  const Case cases[] = {
      // A lone brace read as a digit or a hash; a 3 stays (its side reaches out on many rows).
      {"a closing brace read 3", closingBrace, "3", "}"},
      {"an opening brace read #", openingBrace, "#", "{"},
      {"a closing brace of ten rows read 3", evenBrace, "3", "}"},
      {"a 3", three, "3", "3"},
      // A question mark read as a digit: a dot below; a 2 is one mark.
      {"a question mark read 2", question, "2", "?"},
      {"a 2", two, "2", "2"},
      // A prompt's "$" whose stroke stays inside its box, read as a root prompt's "#" or a letter.
      {"a dollar sign read t", dollarWithin, "t", "$"},
      {"a dollar sign read #", dollarWithin, "#", "$"},
      {"a t: its foot is its hook", t, "t", "t"},
      {"a plus: no S between its stubs", plus, "t", "t"},
      // A semicolon's tail below the baseline, read as a colon or an "s"; a small font's colon
      // whose lower dot reaches a row below the baseline stays a colon.
      {"a semicolon read :", semicolon, ":", ";"},
      {"a semicolon read s", semicolon, "s", ";"},
      {"a colon a row low", lowColon, ":", ":"},
      // A G whose bar stands apart from its side, read as a 6; a 6 whose bowl meets its side only
      // at a corner stays.
      {"a G read 6", capitalG, "6", "G"},
      {"a 6", six, "6", "6"},
      {"a G whose bar meets its side in faint pixels read 6", faintBarG, "6", "G"},
      // A backtick read as a tilde or a quote; an upright tick and an acute stay as read.
      {"a backtick read ~", backtick, "~", "`"},
      {"a thin backtick read '", thinBacktick, "'", "`"},
      {"an upright tick", upright, "'", "'"},
      {"an acute", acute, "'", "'"},
      // Two alike bars are no colon, however low.
      {"an equals sign set low", lowEquals, "=", "="},
      {"an equals sign of close bars", closeEquals, "=", "="},
      // An el read as a closing bracket; an el with a foot (no bracket either) stays as read.
      {"a serifed el read ]", serifedEl, "]", "l"},
      {"an el with a foot read ]", footedEl, "]", "]"},
      // A slashed zero read as an at sign; an at sign stays.
      {"a slashed zero read @", slashedZero, "@", "0"},
      {"an at sign", atSign, "@", "@"},
      // A parenthesis read as a C; a C stays.
      {"an opening parenthesis read C", openingParenthesis, "C", "("},
      {"a C", roundC, "C", "C"},
      // One tick read as a double quote; two that touch stay one.
      {"a wedge read as a double quote", wedge, "\"", "'"},
      {"touching ticks read as a double quote", touchingTicks, "\"", "\""},
      {"antialiased touching ticks read as a double quote", softTouchingTicks, "\"", "\""},
      {"a bitmap tick two pixels wide read as a double quote", wideTick, "\"", "'"},
      // A backtick as narrow as a quote read as an asterisk: its lean tells, not its width.
      {"a narrow backtick read *", narrowBacktick, "*", "`"},
      {"a thick backtick read as an opening quote", thickBacktick, "\u2018", "`"},
      {"a tilde", wideTilde, "~", "~"},
      // A caret read as an asterisk or a capital; an asterisk and an "A" stay as read.
      {"a caret read *", caret, "*", "^"},
      {"a caret read A", caret, "A", "^"},
      {"a caret down to the x-height's middle read 4", lowCaret, "4", "^", 5},
      {"an asterisk", asterisk, "*", "*"},
      {"an A", capitalA, "A", "A"},
      // A flat tilde read as a hyphen; a hyphen stays.
      {"a flat tilde read -", flatTilde, "-", "~"},
      {"an antialiased hyphen", softHyphen, "-", "-"},
      // A capital I read as a one or an el; a one and an el with a foot stay as read.
      {"a capital I read 1", capitalI, "1", "I"},
      {"a capital I read l", capitalI, "l", "I"},
      {"a one with a foot", one, "1", "1"},
      {"an el with a foot", footedEl, "l", "l"},
  };
  const std::vector<const char*> o = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  for (const Case& c : cases) {
    Line line(60);
    const auto cells = drawGlyphRows(line, {&o, &o, &c.glyph, &o, &o, &o, &o}, [&c](size_t k) { return k == 2 ? c.top : 6; });
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const auto spaced = correction.spacedByCells(
        readCells(QStringLiteral("oo%1oooo").arg(QString::fromUtf8(c.read)), {0, 1, 2, 3, 4, 5, 6}, cells));
    ASSERT_TRUE(spaced.has_value()) << c.name;
    EXPECT_EQ(spaced->text.toStdString(), std::string("oo") + c.sign + "oooo") << c.name;
  }
}

TEST(ScreenTextCorrection, ReadsARingReadAsACBesideADigitAsAZero) {
  // "17" then the glyph under test, from the capitals' top (row 3) to the baseline (row 12),
  // then x-high o's: a ring read "C" after a digit is a zero; a C (no right side) stays, and so
  // does a ring read "C" between letters.
  const std::vector<const char*> one = {"..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
  const std::vector<const char*> seven = {"#####", "....#", "...#.", "...#.", "..#..", "..#..", ".#...", ".#...", ".#...", ".#..."};
  const std::vector<const char*> ring = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> capitalC = {".###.", "#...#", "#....", "#....", "#....", "#....", "#....", "#....", "#...#", ".###."};
  const std::vector<const char*> o = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  struct Case {
    const char* name;
    std::vector<const std::vector<const char*>*> glyphs;
    const char* read;
    const char* spaced;
  };
  const Case cases[] = {
      {"a ring after a digit", {&one, &seven, &ring, &o, &o, &o, &o}, "17Coooo", "170oooo"},
      {"a C after a digit", {&one, &seven, &capitalC, &o, &o, &o, &o}, "17Coooo", "17Coooo"},
      {"a ring between letters", {&o, &o, &ring, &o, &o, &o, &o}, "ooCoooo", "ooCoooo"},
  };
  for (const Case& c : cases) {
    Line line(60);
    const auto cells = drawGlyphRows(line, c.glyphs, [&](size_t k) { return c.glyphs[k] == &o ? 6 : 3; });
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QString::fromLatin1(c.read), {0, 1, 2, 3, 4, 5, 6}, cells));
    ASSERT_TRUE(spaced.has_value()) << c.name;
    EXPECT_EQ(spaced->text.toStdString(), c.spaced) << c.name;
  }
}

TEST(ScreenTextCorrection, SpacesAShortLineByThePitchOfTheOtherLines) {
  // "41:}" drawn as two o's, a colon and a brace in cells 7 px wide, the brace read "3": too few
  // glyphs for a pitch of their own; by the pitch the picture's other lines show, the brace's
  // shape tells it. A pitch the glyphs do not fit leaves the line as it was.
  const std::vector<const char*> o = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> colon = {".....", "..##.", "..##.", ".....", ".....", "..##.", "..##."};
  const std::vector<const char*> brace = {"##...", "..#..", "..#..", "..#..", "..#..", "...##", "..#..", "..#..", "..#..", "..#..", "##..."};
  struct Case {
    const char* name;
    std::optional<int> screenPitch;
    const char* spaced;  // "" for none
  };
  const Case cases[] = {
      {"no pitch of the picture", std::nullopt, ""},
      {"the picture's pitch", 7, "oo:}"},
      {"a pitch they do not fit", 10, ""},
  };
  for (const Case& c : cases) {
    Line line(40);
    const auto cells = drawGlyphRows(line, {&o, &o, &colon, &brace}, [](size_t k) { return k == 3 ? 3 : 6; });
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QStringLiteral("oo:3"), {0, 1, 2, 3}, cells), c.screenPitch);
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", c.spaced) << c.name;
  }
  // The rule off: no pitch but the line's own.
  const screentext::CorrectionRuleOff off(screentext::CorrectionRule::ShortLineCells);
  Line line(40);
  const auto cells = drawGlyphRows(line, {&o, &o, &colon, &brace}, [](size_t k) { return k == 3 ? 3 : 6; });
  EXPECT_FALSE(ScreenTextCorrection(dictionary({}), line.image())
                   .spacedByCells(readCells(QStringLiteral("oo:3"), {0, 1, 2, 3}, cells), 7)
                   .has_value());
}

TEST(ScreenTextCorrection, ReadsACellReadAsTwoSignsOneAQuestionMarkAsThatMark) {
  // "$?" read "$2?": the question mark's cell read as two signs. Its hook's tip fades out in a
  // faint pixel above a row of ground and the dot.
  const std::vector<const char*> question = {".###.", "#...#", "....#", "...#.", "..#..", "..#..", "..+..", ".....", "..#..", "..#.."};
  const std::vector<const char*> o = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  auto spaced = [&] {
    Line line(60);
    const auto cells = drawGlyphRows(line, {&o, &o, &question, &o, &o, &o, &o}, [](size_t k) { return k == 2 ? 3 : 6; });
    // The two signs from the two halves of the question mark's cell.
    std::vector<Symbol> symbols;
    for (const auto& [sign, box] : {std::pair("o", cells[0]), std::pair("o", cells[1]), std::pair("2", cells[2].adjusted(0, 0, -4, 0)),
                                    std::pair("?", cells[2].adjusted(3, 0, 0, 0)), std::pair("o", cells[3]), std::pair("o", cells[4]), std::pair("o", cells[5]),
                                    std::pair("o", cells[6])}) {
      symbols.push_back(symbol(QString::fromLatin1(sign), box.adjusted(-1, 0, -1, 0)));
    }
    const auto reading = ScreenTextCorrection(dictionary({}), line.image())
                             .spacedByCells({word(QStringLiteral("oo2?oooo"), kUnsure, std::move(symbols))});
    return reading ? reading->text.toStdString() : std::string();
  };
  EXPECT_EQ(spaced(), "oo?oooo");
  const screentext::CorrectionRuleOff off(screentext::CorrectionRule::CellQuestionMarks);
  EXPECT_EQ(spaced(), "oo2?oooo");
}
