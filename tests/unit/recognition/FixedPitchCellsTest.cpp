// A line of a fixed-pitch font spaced by its cells, against a line drawn here pixel by pixel.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "FixedPitchDrawing.h"
#include "screentext/CorrectionRules.h"
#include "screentext/ScreenTextCorrection.h"

using namespace vm;
using namespace correction_test;
using namespace fixed_pitch_test;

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
      // A double quote of long ticks (Monoid's) is one sign in one cell, not two glyphs.
      {"ab \u02bax\u02ba cdef", "ab \"x\" cdef", {0, 1, 3, 4, 5, 7, 8, 9, 10}, "ab \"x\" cdef"},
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
      // A backtick the recognizer passed over is one by its shape.
      {"ab+\u2035${n}%\u2035;", "ab+\u201c${n}%;", {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}, "ab+`${n}%`;"},
      // A font may set a narrow glyph off its cell's middle (Monoid's "l"): one such glyph in a
      // dozen keeps the line's cells.
      {"abcde|fghijk", "abcde lfghijk", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "abcdelfghijk"},
      // A tilde drawn as a short dash high in its cell, read as a hyphen, stands above the line's
      // hyphens; with no hyphens to stand above, it stays as read.
      {"ab-c\u00afd-e", "ab-c-d-e", {0, 1, 2, 3, 4, 5, 6, 7}, "ab-c~d-e"},
      {"ab\u00afcdefg", "ab-cdefg", {0, 1, 2, 3, 4, 5, 6, 7}, "ab-cdefg"},
      // Hyphens side by side are one bar at the hyphens' height: as many hyphens as the cells it
      // spans, however many dashes were read from it.
      {"ls --all -x", "ls -\u2014all -x", {0, 1, 3, 4, 5, 6, 7, 9, 10}, "ls --all -x"},
      {"ls --all -x", "ls -\u2014-all -x", {0, 1, 3, 3, 4, 5, 6, 7, 9, 10}, "ls --all -x"},
      {"ls --all xyz", "ls \u2014all xyz", {0, 1, 3, 5, 6, 7, 9, 10, 11}, "ls --all xyz"},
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
