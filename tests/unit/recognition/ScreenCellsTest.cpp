// Cells with the same pixels across a screen's fixed-pitch lines hold the same sign.
#include <gtest/gtest.h>

#include "screentext/CorrectionRules.h"
#include "screentext/ScreenCells.h"

#include <QRect>

#include <map>
#include <string>

using namespace vm::screentext;

namespace {

// Cells 7 px wide, 22 rows from 14 above the baseline: the baseline is row 14. Capitals and digits
// start at row 6, x-height letters at row 8, ascenders at row 5.
constexpr int kWidth = 7;
constexpr int kRows = 22;

// The pixels of a few signs: a box of ink, and pixels of its inner columns taken out where `notch`
// says (so that signs with the same box still differ).
struct Shape {
  QRect box;
  int notch;    // -1: none
  QRect edge{};  // ink of a neighbour reaching into the cell's outer column
};
const std::map<std::string, Shape>& shapes() {
  static const std::map<std::string, Shape> all = {
      {"o", {QRect(1, 8, 5, 7), -1}},        {"x", {QRect(1, 8, 5, 7), 0}},  {"r", {QRect(1, 8, 5, 7), 1}},
      {"0", {QRect(1, 6, 5, 9), -1}},        {"1", {QRect(1, 6, 5, 9), 0}},  {"2", {QRect(1, 6, 5, 9), 1}},
      {"l", {QRect(1, 5, 5, 10), -1}},       {"L", {QRect(1, 6, 5, 9), 2}},  {"1-other", {QRect(1, 6, 5, 9), 3}},
      {"l-bold", {QRect(1, 5, 5, 10), 4}},   {"r-beside-w", {QRect(1, 8, 5, 7), 1, QRect(6, 8, 1, 3)}},
      {"0-tall", {QRect(1, 5, 5, 10), 6}},  {"1-tall", {QRect(1, 5, 5, 10), 1}},
      // An S's body, and the same with a dollar sign's stroke a pixel out of both ends.
      // A ring as tall as a digit, empty in its middle where a zero has its dot.
      {"O", {QRect(1, 6, 5, 9), -1}},
      // A round glyph from the capitals' top to two rows below the baseline, with ink in its middle
      // (an "@"), and one without (a "C" whose foot is that low).
      {"@", {QRect(1, 6, 5, 11), -1}},       {"C-low", {QRect(1, 6, 5, 11), -1}},
      // A small font whose capitals stand a row over its x-height: a "w", a capital "K" and a
      // capital "W".
      {"w", {QRect(1, 8, 5, 7), 3}},        {"K-near", {QRect(1, 7, 5, 8), 1}},  {"W-near", {QRect(1, 7, 5, 8), 2}},
      {"S", {QRect(1, 6, 5, 9), 2}},        {"$", {QRect(1, 6, 5, 9), 2, QRect(3, 5, 1, 1)}},  {"q", {QRect(2, 6, 2, 3), -1}},
  };
  return all;
}

// Signs drawn pixel by pixel ('#' ink) from a row: an el with a tail to the right, a one with a
// flag to the left and a foot to both sides, a capital I with arms both ways.
const std::map<std::string, std::pair<int, std::vector<const char*>>>& drawnShapes() {
  static const std::map<std::string, std::pair<int, std::vector<const char*>>> all = {
      {"l-tailed", {5, {".###...", "...#...", "...#...", "...#...", "...#...", "...#...", "...#...", "...#...", "...##..", "....###"}}},
      {"1-flag", {6, {"...#...", "..##...", "...#...", "...#...", "...#...", "...#...", "...#...", "...#...", ".#####."}}},
      {"I-serif", {6, {".#####.", "...#...", "...#...", "...#...", "...#...", "...#...", "...#...", "...#...", ".#####."}}},
      // An "o" whose top arc is faint ('+') between its sides, and a "u" open at its top (its stem
      // down to the baseline).
      {"o-faint-top", {8, {".##++##", ".##..##", ".##..##", ".##..##", ".##..##", ".##..##", "..####."}}},
      {"u", {8, {".##..##", ".##..##", ".##..##", ".##..##", ".##..##", ".##..##", "..#####"}}},
      // An "o" whose arc is notched in its middle, and a "u" whose right stem has a serif reaching in.
      {"o-notched-top", {8, {"###.###", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."}}},
      {"u-serif", {8, {"##..###", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."}}},
      // A tilde's wave from row 10, and a thick hyphen's flat bar.
      {"~", {10, {".##...#", "#..#.#.", "....#.."}}},
      {"-bar", {10, {".#####.", ".#####."}}},
      // A "v" whose thick arms stand apart at its top.
      {"v", {8, {"###.###", ".##.##.", ".##.##.", "..#.#..", "..###..", "...#...", "...#..."}}},
      // A typewriter "v" whose serifs meet over its arms: its top row reaches out past them.
      {"v-serifs", {8, {"#######", ".#...#.", ".#...#.", "..#.#..", "..#.#..", "...#...", "...#..."}}},
      // A plain el as tall as the digits and the same in bold; a dotted zero and an eight of its
      // weight.
      {"l-plain", {6, {".##....", "..#....", "..#....", "..#....", "..#....", "..#....", "..#....", "..#....", ".####.."}}},
      {"l-heavy", {6, {".###...", "..##...", "..##...", "..##...", "..##...", "..##...", "..##...", "..##...", ".#####."}}},
      {"0-dot", {6, {"..###..", ".#...#.", ".#...#.", ".#...#.", ".#.#.#.", ".#...#.", ".#...#.", ".#...#.", "..###.."}}},
      {"0-dot-aside", {6, {"...###.", "..#...#", "..#...#", "..#...#", "..#.#.#", "..#...#", "..#...#", "..#...#", "...###."}}},
      {"8", {6, {"..###..", ".#...#.", ".#...#.", ".#...#.", "..###..", ".#...#.", ".#...#.", ".#...#.", "..###.."}}},
  };
  return all;
}

CellInk inkOf(const std::string& name) {
  // A dotted zero with one more pixel inside its ring: faint (antialiasing), or as dark as ink.
  if (name == "0-faint-dot") {  // a ring with a faint dot in its middle (a small font's zero)
    CellInk cell = inkOf("O");
    cell.ink[size_t(10 * kWidth + 3)] = 140;
    return cell;
  }
  if (name == "O-soft-middle") {  // a narrow ring whose antialiased side reaches into its middle
    CellInk cell = inkOf("O");
    cell.ink[size_t(10 * kWidth + 2)] = 100;
    return cell;
  }
  if (name == "0-dot-faint-edge" || name == "0-dot-inked-edge") {
    CellInk cell = inkOf("0-dot");
    cell.ink[size_t(7 * kWidth + 2)] = name == "0-dot-faint-edge" ? 100 : 255;
    return cell;
  }
  CellInk cell{kWidth, kRows, std::vector<uint8_t>(size_t(kWidth * kRows), 0)};
  if (const auto drawn = drawnShapes().find(name); drawn != drawnShapes().end()) {
    int y = drawn->second.first;
    for (const char* row : drawn->second.second) {
      for (int x = 0; row[x]; ++x) cell.ink[size_t(y * kWidth + x)] = row[x] == '#' ? 255 : row[x] == '+' ? 60 : 0;
      ++y;
    }
    return cell;
  }
  const Shape& shape = shapes().at(name);
  int n = 0;
  for (int y = shape.box.top(); y <= shape.box.bottom(); ++y) {
    for (int x = shape.box.left(); x <= shape.box.right(); ++x, ++n) {
      const bool inner = x > 0 && x + 1 < kWidth;
      if (!inner || n % 7 != shape.notch) cell.ink[size_t(y * kWidth + x)] = 255;
    }
  }
  for (int y = shape.edge.top(); y <= shape.edge.bottom(); ++y) {
    for (int x = shape.edge.left(); x <= shape.edge.right(); ++x) cell.ink[size_t(y * kWidth + x)] = 200;
  }
  if (name == "$") cell.ink[size_t(15 * kWidth + 3)] = 200;
  if (name == "O" || name == "C-low") {
    for (int y = 8; y <= 12 + (name == "C-low" ? 2 : 0); ++y) {
      for (int x = 2; x <= 4; ++x) cell.ink[size_t(y * kWidth + x)] = 0;
    }
  }
  return cell;
}

// A line whose cells are drawn as `drawn` and were read as `read` (a sign or signs a cell, "" for
// nothing; "." draws a blank cell), `decided` cells' signs from their shape, `pieces` cells of
// glyphs across several cells (their own columns' ink only).
CellLine lineOf(std::vector<std::string> drawn, std::vector<std::string> read, std::vector<int> decided = {},
                std::vector<int> pieces = {}) {
  CellLine line;
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] == ".") {
      line.text += QLatin1Char(' ');
      continue;
    }
    const CellInk ink = inkOf(drawn[i]);
    if (std::find(pieces.begin(), pieces.end(), int(i)) != pieces.end()) {
      const QString sign = QString::fromStdString(read[i]);
      line.cells.push_back({line.text.size(), std::max<qsizetype>(1, sign.size()), sign, false, ink, ink, true});
      line.text += sign.isEmpty() ? QString(kUnreadCell) : sign;
      continue;
    }
    if (read[i].empty()) {  // read as nothing
      line.cells.push_back({line.text.size(), 1, QString(), false, ink, ink, false});
      line.text += kUnreadCell;
      ++line.unread;
      continue;
    }
    const QString sign = QString::fromStdString(read[i]);
    const bool byShape = std::find(decided.begin(), decided.end(), int(i)) != decided.end();
    line.cells.push_back({line.text.size(), sign.size(), sign, byShape, ink, ink, false});
    line.text += sign;
  }
  return line;
}

// The lines' texts once settled; a line whose cells read as nothing are not all told is "?".
std::vector<QString> settled(std::vector<CellLine> lines) {
  std::vector<CellLine*> all;
  for (CellLine& line : lines) all.push_back(&line);
  settleAlikeCells(all);
  std::vector<QString> texts;
  for (const CellLine& line : lines) texts.push_back(line.unread == 0 ? toldText(line) : QStringLiteral("?"));
  return texts;
}

}  // namespace

TEST(ScreenCells, CellsOfTheSamePixelsOnAnyLineTakeWhatMostWereReadAs) {
  struct Case {
    const char* name;
    std::vector<CellLine> lines;
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      {"a sign misread once among four, on another line",
       {lineOf({"x", "o", "x"}, {"x", "o", "x"}), lineOf({"x", ".", "x"}, {"x", ".", "*"})},
       {"xox", "x x"}},
      {"a glyph read as two signs takes one, and the places after it stay true",
       {lineOf({"x", "x", "o"}, {"x", "x", "o"}), lineOf({"x", "o", "x"}, {"''", "o", "x"})},
       {"xxo", "xox"}},
      // A prompt's "$" read "S" or "s": its stroke stands out of both ends of the S.
      {"a dollar sign's cells read as an s", {lineOf({"$", "$", "$"}, {"S", "S", "s"})}, {"$$$"}},
      {"a dollar sign's cells read as an s, once as two signs", {lineOf({"$", "$", "$"}, {"s", "s$", "s"})}, {"$$$"}},
      {"an S without the stroke stays", {lineOf({"S", "S", "S"}, {"S", "S", "$"})}, {"SSS"}},
      {"a glyph read as nothing takes the sign of the cells like it",
       {lineOf({"x", "o", "x"}, {"x", "o", "x"}), lineOf({"x", ".", "x"}, {"x", ".", ""})},
       {"xox", "x x"}},
      {"a glyph read as nothing takes the sign two cells like it were read as",
       {lineOf({"x", "o", "x"}, {"x", "o", "x"}), lineOf({"o", ".", "x"}, {"o", ".", ""})},
       {"xox", "o x"}},
      {"a glyph read as nothing stays untold beside one alike",
       {lineOf({"x", "o"}, {"x", "o"}), lineOf({"o", ".", "x"}, {"o", ".", ""})},
       {"xo", "?"}},
      {"a glyph read as nothing stays untold beside two alike read otherwise",
       {lineOf({"x", "o", "x"}, {"x", "o", "*"}), lineOf({"o", ".", "x"}, {"o", ".", ""})},
       {"xo*", "?"}},
      {"two cells alike are too few to tell",
       {lineOf({"x", "x"}, {"x", "*"})},
       {"x*"}},
      {"two of three read alike settle the third",
       {lineOf({"x", "x", "x"}, {"x", "x", "*"})},
       {"xxx"}},
      {"half read alike, the others each otherwise, settle the others",
       {lineOf({"x", "x", "x", "x"}, {"x", "x", "*", "+"})},
       {"xxxx"}},
      {"half and half is no majority",
       {lineOf({"x", "x", "x", "x"}, {"x", "x", "*", "*"})},
       {"xx**"}},
      {"a sign decided by its shape keeps it",
       {lineOf({"x", "x", "x", "x"}, {"x", "x", "x", "~"}, {3})},
       {"xxx~"}},
      {"cells are never made curly quotes",
       {lineOf({"q", "q", "q", "q"}, {"\u2019", "\u2019", "\u2019", "\u2018"})},
       {"\u2019\u2019\u2019\u2018"}},
      // A font draws a curly quote apart from the straight one: cells of one pixels read both ways
      // hold the straight quote, however many read it curly.
      {"curly quotes in cells alike with a straight quote are straight",
       {lineOf({"q", "q", "q", "q"}, {"\u2018", "'", "\u2018", "\u2019"})},
       {"''''"}},
      {"curly double quotes in cells alike with a straight one are straight",
       {lineOf({"q", "q", "q"}, {"\u201C", "\"", "\u201D"})},
       {"\"\"\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto texts = settled(c.lines);
    ASSERT_EQ(texts.size(), c.expected.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], QString::fromUtf8(c.expected[i]));
  }
}

TEST(ScreenCells, HeightAndOtherCellsOfTheFontOverruleAConsistentMisreading) {
  // The font's rows: x-height letters and digits surely read.
  const CellLine rows = lineOf({"o", "o", "o", "0", "0", "0", "2", "2", "2"}, {"o", "o", "o", "0", "0", "0", "2", "2", "2"});
  struct Case {
    const char* name;
    CellLine line;
    const char* expected;
  };
  const Case cases[] = {
      // "-rw-r--r--" read "-Pw-P--P--": a capital's reading of a glyph of the x-height.
      {"an x-height glyph mostly read as a capital takes the reading of its height",
       lineOf({"r", "r", "r", "r", "r"}, {"P", "P", "P", "r", "r"}), "rrrrr"},
      {"an ascender read as a capital in each cell takes the small letter",
       lineOf({"l", "l", "l"}, {"L", "L", "L"}), "lll"},
      // "ls -l" read "1s -1" beside many ones of other pixels.
      {"a sign surely read from more cells of other pixels leaves these to their other reading",
       lineOf({"1", "1", "1", "1", "1", "1", "1-other", "1-other", "1-other", "1-other"},
              {"1", "1", "1", "1", "1", "1", "1", "1", "1", "l"}),
       "111111llll"},
      // "-rw-" read "-fw-": the "w" reaches into the cell of the "r" before it.
      {"a glyph read as a sign of another height takes that of the cells it differs from only at its side",
       lineOf({"r", "r", "r", "r-beside-w", "r-beside-w"}, {"r", "r", "r", "f", "f"}), "rrrrr"},
      {"a small letter of the glyph's height stays over the capital of another shape",
       lineOf({"l", "l", "l", "l"}, {"l", "l", "l", "L"}), "llll"},
      // "CRON" read "cRON" beside "Linking C": too few cells to outvote, the height tells.
      {"a letter read once in each case takes the case of its height", lineOf({"O", "O"}, {"o", "O"}), "OO"},
      {"an x-height letter read once in each case takes the small one", lineOf({"x", "x"}, {"X", "x"}), "xx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto texts = settled({rows, c.line});
    EXPECT_EQ(texts[0], rows.text);
    EXPECT_EQ(texts[1], QString::fromUtf8(c.expected));
  }
}

TEST(ScreenCells, TheSameSignInAnotherColourOrWeightIsNoOtherSign) {
  // The prompt's "l" in bold and the plain "l" both read "l"; one bold one read "L": with the
  // font's rows known and without.
  const CellLine rows = lineOf({"o", "o", "o", "0", "0", "0"}, {"o", "o", "o", "0", "0", "0"});
  for (const bool withRows : {true, false}) {
    SCOPED_TRACE(withRows ? "rows known" : "rows not known");
    std::vector<CellLine> lines = {lineOf({"l", "l", "l", "l", "l"}, {"l", "l", "l", "l", "l"}),
                                   lineOf({"l-bold", "l-bold", "l-bold", "l-bold"}, {"l", "l", "l", "L"})};
    if (withRows) lines.push_back(rows);
    const auto texts = settled(lines);
    EXPECT_EQ(texts[0], QStringLiteral("lllll"));
    EXPECT_EQ(texts[1], QStringLiteral("llll"));
  }
}

TEST(ScreenCells, OnlyCellsOfTheSameWeightClaimASignFromOthers) {
  const CellLine rows = lineOf({"o", "o", "o", "0", "0", "0"}, {"o", "o", "o", "0", "0", "0"});
  struct Case {
    const char* name;
    CellLine others, line;
    const char* expected;
  };
  const Case cases[] = {
      // "ls --color" read "1s --color" beside the prompt's bold l's: no other sign.
      {"a plain sign keeps its reading beside the same sign in bold",
       lineOf({"l-heavy", "l-heavy", "l-heavy", "l-heavy", "l-heavy", "l-heavy"}, {"l", "l", "l", "l", "l", "l"}),
       lineOf({"l-plain", "l-plain", "l-plain", "l-plain"}, {"1", "l", "l", "l"}), "llll"},
      // "8080" read "0000" beside the zeros: the eights are nearest the zeros, and still another sign.
      {"a glyph mostly read as a sign other cells of its weight surely are takes its other reading",
       lineOf({"0-dot", "0-dot", "0-dot", "0-dot", "0-dot", "0-dot"}, {"0", "0", "0", "0", "0", "0"}),
       lineOf({"8", "8", "8", "8"}, {"0", "0", "0", "8"}), "8888"},
      {"a digit's other reading that is a digit goes before a sign's",
       lineOf({"0-dot", "0-dot", "0-dot", "0-dot", "0-dot", "0-dot"}, {"0", "0", "0", "0", "0", "0"}),
       lineOf({"8", "8", "8", "8", "8"}, {"0", "0", "0", "%", "8"}), "88888"},
      // The line's columns cut some zeros a column aside: the same sign.
      {"a glyph that is a sign other cells surely are a column aside keeps that sign",
       lineOf({"0-dot", "0-dot", "0-dot", "0-dot", "0-dot", "0-dot"}, {"0", "0", "0", "0", "0", "0"}),
       lineOf({"0-dot-aside", "0-dot-aside", "0-dot-aside", "0-dot-aside"}, {"0", "0", "0", "8"}), "0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto texts = settled({rows, c.others, c.line});
    EXPECT_EQ(texts[1], c.others.text);
    EXPECT_EQ(texts[2], QString::fromUtf8(c.expected));
  }
}

TEST(ScreenCells, CellsDifferingOnlyInFaintPixelsVoteTogether) {
  // Zeros read "@" in three cells and "0" in two, and the same zeros with a faint pixel more read
  // "0" thrice: one glyph, most read "0". Where that pixel is ink, the glyphs differ and each
  // group keeps its own vote.
  const CellLine rows = lineOf({"o", "o", "o", "0", "0", "0"}, {"o", "o", "o", "0", "0", "0"});
  const CellLine plain = lineOf({"0-dot", "0-dot", "0-dot", "0-dot", "0-dot"}, {"@", "@", "@", "0", "0"});
  EXPECT_EQ(settled({rows, plain, lineOf({"0-dot-faint-edge", "0-dot-faint-edge", "0-dot-faint-edge"}, {"0", "0", "0"})})[1],
            QStringLiteral("00000"));
  EXPECT_EQ(settled({rows, plain, lineOf({"0-dot-inked-edge", "0-dot-inked-edge", "0-dot-inked-edge"}, {"0", "0", "0"})})[1],
            QStringLiteral("@@@@@"));
}

TEST(ScreenCells, AGroupMostlyReadAsASignOfOtherPixelsTakesItsNearestSurelyReadSign) {
  // The prompt's bold "l" read "1" thrice and "L" once, beside plain l's and many ones: the
  // nearest cells surely read with ink of the same extent are the plain l's.
  const CellLine rows = lineOf({"o", "o", "o", "0", "0", "0"}, {"o", "o", "o", "0", "0", "0"});
  const CellLine plain = lineOf({"l", "l", "l", "l"}, {"l", "l", "l", "l"});
  const CellLine ones = lineOf({"1", "1", "1", "1", "1", "1"}, {"1", "1", "1", "1", "1", "1"});
  const CellLine bold = lineOf({"l-bold", "l-bold", "l-bold", "l-bold"}, {"1", "1", "1", "L"});
  EXPECT_EQ(settled({rows, plain, ones, bold})[3], QStringLiteral("llll"));
  // Without the plain l's nothing says what they are: what most read stays.
  EXPECT_EQ(settled({rows, ones, bold})[2], QStringLiteral("111L"));
}

TEST(ScreenCells, TheSameSignDrawnOtherwiseKeepsWhatMostReadItAs) {
  // Capitals as tall as the l's: the bold l's one reading "I" has their height too, but the
  // nearest cells surely read are the plain l's.
  const CellLine rows = lineOf({"o", "o", "o", "0-tall", "0-tall", "0-tall"}, {"o", "o", "o", "0", "0", "0"});
  const CellLine plain = lineOf({"l", "l", "l", "l", "l", "l"}, {"l", "l", "l", "l", "l", "l"});
  const CellLine bold = lineOf({"l-bold", "l-bold", "l-bold", "l-bold", "l-bold"}, {"l", "l", "l", "l", "I"});
  EXPECT_EQ(settled({rows, plain, bold})[2], QStringLiteral("lllll"));
}

TEST(ScreenCells, ATieBetweenASignOtherCellsSurelyAreAndAnotherIsTheOther) {
  // "ls -l --color" read "1s -1 --co1or" and "ls" once more: the l's read as "1" twice and "l"
  // twice, beside many ones of other pixels, in a font whose l's are as tall as its capitals.
  const CellLine rows = lineOf({"o", "o", "o", "0-tall", "0-tall", "0-tall"}, {"o", "o", "o", "0", "0", "0"});
  const CellLine ones = lineOf({"1-tall", "1-tall", "1-tall", "1-tall", "1-tall", "1-tall"}, {"1", "1", "1", "1", "1", "1"});
  const CellLine ls = lineOf({"l", "l", "l", "l"}, {"1", "1", "l", "l"});
  EXPECT_EQ(settled({rows, ones, ls})[2], QStringLiteral("llll"));
  // Without the ones nothing tells them apart.
  EXPECT_EQ(settled({rows, ls})[1], QStringLiteral("11ll"));
}

TEST(ScreenCells, ARingReadAsAZeroWithoutTheFontsZeroMarkIsAnO) {
  // "gcc -O2" read "-02" on a screen whose zeros have a dot in their middle.
  const CellLine zeros = lineOf({"o", "o", "o", "0", "0", "0"}, {"o", "o", "o", "0", "0", "0"});
  EXPECT_EQ(settled({zeros, lineOf({"O", "2"}, {"0", "2"})})[1], QStringLiteral("O2"));
  // Rings read as zeros more often than the marked zeros: a listing's plain zeros beside a prompt's
  // bold ones (a thick ring fills its middle).
  EXPECT_EQ(settled({zeros, lineOf({"O", "O", "O", "O"}, {"0", "0", "0", "0"})})[1], QStringLiteral("0000"));
  // At 10 px the dot may be no more than faint ink: it still marks the font's zeros.
  const CellLine faintZeros = lineOf({"o", "o", "o", "0-faint-dot", "0-faint-dot", "0-faint-dot"}, {"o", "o", "o", "0", "0", "0"});
  EXPECT_EQ(settled({faintZeros, lineOf({"O", "2"}, {"0", "2"})})[1], QStringLiteral("O2"));
  // A narrow ring whose antialiased side reaches into its middle third, there no more than half as
  // dark as the zeros' mark, is no zero either; beside zeros marked as faintly, nothing tells.
  EXPECT_EQ(settled({zeros, lineOf({"O-soft-middle", "2"}, {"0", "2"})})[1], QStringLiteral("O2"));
  EXPECT_EQ(settled({faintZeros, lineOf({"O-soft-middle", "2"}, {"0", "2"})})[1], QStringLiteral("02"));
  // Without zeros surely read nothing tells the ring from a zero.
  const CellLine twos = lineOf({"o", "o", "o", "2", "2", "2"}, {"o", "o", "o", "2", "2", "2"});
  EXPECT_EQ(settled({twos, lineOf({"O", "2"}, {"0", "2"})})[1], QStringLiteral("02"));
}

TEST(ScreenCells, ARoundGlyphBelowTheBaselineReadAsARoundLetterIsAnAtSign) {
  // A prompt's bold "@" read "e" or "G" on each line, beside more letters and digits surely read.
  const CellLine rows = lineOf({"o", "o", "o", "o", "o", "o", "0", "0", "0"}, {"o", "o", "o", "o", "o", "o", "0", "0", "0"});
  struct Case {
    const char* name;
    CellLine line;
    const char* expected;
  };
  const Case cases[] = {
      {"read as a small letter", lineOf({"@", "@", "@"}, {"e", "e", "c"}), "@@@"},
      {"read as a capital, and once as itself", lineOf({"@", "@", "@"}, {"G", "G", "@"}), "@@@"},
      {"read as a capital only: nothing tells", lineOf({"@", "@", "@"}, {"G", "G", "G"}), "GGG"},
      {"without ink in its middle", lineOf({"C-low", "C-low", "C-low"}, {"c", "c", "c"}), "ccc"},
      {"over what the shape of a round letter decided", lineOf({"@", "@", "@"}, {"c", "c", "c"}, {0, 1, 2}), "@@@"},
      // Touching its neighbours, by its own columns alone (the bold prompt's "li@nb" read "lienb").
      {"a cell of touching glyphs read as a small letter", lineOf({"@", "o"}, {"e", "o"}, {}, {0}), "@o"},
      {"a cell of touching glyphs without ink in its middle", lineOf({"C-low", "o"}, {"c", "o"}, {}, {0}), "co"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(settled({rows, c.line})[1], QString::fromUtf8(c.expected));
  }
}

TEST(ScreenCells, AGlyphReadAsAUOrAVButClosedAtItsTopIsAnO) {
  // A dark prompt's bold "root" read "ruut": the o's thin top arc is faint, but there.
  const CellLine rows = lineOf({"o", "o", "o", "0", "0", "0"}, {"o", "o", "o", "0", "0", "0"});
  EXPECT_EQ(settled({rows, lineOf({"o-faint-top", "o-notched-top", "u", "u-serif"}, {"u", "u", "u", "u"})})[1],
            QStringLiteral("oouu"));
  // Read "v", its top must be closed across: a "v"'s arms stand apart there.
  EXPECT_EQ(settled({rows, lineOf({"o-faint-top", "o-notched-top", "v"}, {"v", "v", "v"})})[1], QStringLiteral("ovv"));
  // Serifs that reach out past the arms close no round letter's top.
  EXPECT_EQ(settled({rows, lineOf({"v-serifs"}, {"v"})})[1], QStringLiteral("v"));
}

// At 10 px a capital stands a row over the x-height, too little to tell a letter's case by its
// height alone: beside the font's own "w"s, a "W" read "w" reaches the capitals' top ("Would" read
// "would").
TEST(ScreenCells, ASmallLetterReadInCellsReachingTheCapitalsOverTheLettersOwnIsTheCapital) {
  EXPECT_EQ(settled({lineOf({"w", "w", "w", "K-near", "K-near", "K-near", "W-near"}, {"w", "w", "w", "K", "K", "K", "w"})})[0],
            QStringLiteral("wwwKKKW"));
  // Without the font's own small letter, nothing tells.
  EXPECT_EQ(settled({lineOf({"o", "o", "o", "K-near", "K-near", "K-near", "W-near"}, {"o", "o", "o", "K", "K", "K", "w"})})[0],
            QStringLiteral("oooKKKw"));
}

TEST(ScreenCells, ACellReadAsTwoSignsBesideCellsOfItsPixelsReadAsOneOfThemIsThatOne) {
  struct Case {
    const char* name;
    std::vector<std::string> read;
    const char* expected;
  };
  const Case cases[] = {
      {"a prompt's \"$\" read \"\u00A7$\" once", {"$", "\u00A7$"}, "$$"},
      {"the one sign is not in the other reading", {"$", "\u00A7s"}, "$\u00A7s"},
      {"no cell read as one sign", {"\u00A7$", "\u00A7$"}, "\u00A7$\u00A7$"},
      {"two cells read as one sign each, otherwise", {"$", "s", "\u00A7$"}, "$s\u00A7$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> drawn(c.read.size(), "S");
    EXPECT_EQ(settled({lineOf(drawn, c.read)})[0], QString::fromUtf8(c.expected));
  }
}

TEST(ScreenCells, ACellOfTouchingGlyphsWithATildesWaveIsATilde) {
  // A bold prompt's tilde touching the "#" after it, read "«"; a flat bar stays what it was read.
  const CellLine rows = lineOf({"o", "o", "o", "0", "0", "0"}, {"o", "o", "o", "0", "0", "0"});
  EXPECT_EQ(settled({rows, lineOf({"~", "o"}, {"\u00AB", "o"}, {}, {0})})[1], QStringLiteral("~o"));
  EXPECT_EQ(settled({rows, lineOf({"-bar", "o"}, {"\u2014", "o"}, {}, {0})})[1], QStringLiteral("\u2014o"));
}

TEST(ScreenCells, ACellOfTouchingGlyphsTakesTheSignOfCellsWithItsInnerInk) {
  // "-rw-" read "-fw-": the "r" touches the hyphen before it, so its cell is part of a wider glyph;
  // its own columns show an r's ink but in the outer column the hyphen reaches into.
  const CellLine plain = lineOf({"r", "r", "r", "o", "o", "o"}, {"r", "r", "r", "o", "o", "o"});
  struct Case {
    const char* name;
    CellLine line;
    const char* expected;
  };
  const Case cases[] = {
      {"a piece with an r's inner ink", lineOf({"r-beside-w", "o"}, {"f", "o"}, {}, {0}), "ro"},
      {"a piece like no cell surely read", lineOf({"2", "o"}, {"z", "o"}, {}, {0}), "zo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(settled({plain, c.line})[1], QString::fromUtf8(c.expected));
  }
  // A piece read as nothing (touching glyphs read as fewer signs than cells) takes what most
  // pieces with its pixels were read as; with none, it is left out.
  const CellLine www = lineOf({"x", "o", "x"}, {"w", "w", "w"}, {}, {0, 1, 2});
  EXPECT_EQ(settled({www, lineOf({"x", "o", "x"}, {"w", "", "w"}, {}, {0, 1, 2})})[1], QStringLiteral("www"));
  EXPECT_EQ(settled({lineOf({"x", "o", "x"}, {"w", "", "w"}, {}, {0, 1, 2})})[0], QStringLiteral("ww"));
  // Pieces do not vote: three alike read "f" leave the r's as they are.
  const CellLine pieces = lineOf({"r", "r", "r"}, {"f", "f", "f"}, {}, {0, 1, 2});
  EXPECT_EQ(settled({plain, pieces})[0], plain.text);
}

TEST(ScreenCells, AStemWithAOnesFlagAndFootReadAsAnElBesideTailedElsIsAOne) {
  // "sda1" read "sdal" on a screen whose els end in a tail to the right.
  const CellLine rows = lineOf({"o", "o", "o", "0", "0", "0"}, {"o", "o", "o", "0", "0", "0"});
  const CellLine tailedEls = lineOf({"l-tailed", "l-tailed", "l-tailed"}, {"l", "l", "l"});
  struct Case {
    const char* name;
    CellLine line;
    const char* expected;
  };
  const Case cases[] = {
      {"read as an el", lineOf({"1-flag", "o"}, {"l", "o"}), "1o"},
      {"read as a one and as an el", lineOf({"1-flag", "1-flag"}, {"1", "l"}), "11"},
      {"a capital I has arms both ways", lineOf({"I-serif", "o"}, {"l", "o"}), "lo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(settled({rows, tailedEls, c.line})[2], QString::fromUtf8(c.expected));
  }
  // Where the font's els stand on a foot too, nothing tells them from a one.
  const CellLine footedEls = lineOf({"I-serif", "I-serif", "I-serif"}, {"l", "l", "l"});
  EXPECT_EQ(settled({rows, footedEls, lineOf({"1-flag", "o"}, {"l", "o"})})[2], QStringLiteral("lo"));
}

TEST(ScreenCells, ASignTheShapeDecidedYieldsToTheReadingOfMostCellsOfItsPixels) {
  // A font whose "@" stands on the baseline: the "@" beside a digit taken for a zero by its shape
  // ("deploy@203" read "deploy0203"), where the same pixels read "@" on other lines and the font's
  // zeros surely read have other pixels. The shape's sign "o" and the recognizer's "x" stand in.
  auto decidedAs = [](const char* sign, const char* readAs) {
    CellLine line = lineOf({"x", "2"}, {sign, "2"}, {0});
    line.cells[0].readAs = QString::fromLatin1(readAs);
    return line;
  };
  const CellLine xs = lineOf({"x", "x", "x"}, {"x", "x", "x"});
  const CellLine os = lineOf({"o", "o", "o"}, {"o", "o", "o"});
  struct Case {
    const char* name;
    std::vector<CellLine> lines;
    const char* expected;  // the last line's text
  };
  const Case cases[] = {
      {"read back beside the decided sign's own cells", {xs, os, decidedAs("o", "x")}, "x2"},
      {"kept without the decided sign's cells elsewhere", {xs, decidedAs("o", "x")}, "o2"},
      {"kept where the recognizer read another sign than most", {xs, os, decidedAs("o", "*")}, "o2"},
      {"kept where most cells read so were decided so by their shape too",
       {lineOf({"x", "x", "x"}, {"x", "x", "x"}, {0, 1}), os, decidedAs("o", "x")}, "o2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(settled(c.lines).back(), QString::fromLatin1(c.expected));
  }
  const CorrectionRuleOff off(CorrectionRule::AlikeCellsOverShapes);
  EXPECT_EQ(settled({xs, os, decidedAs("o", "x")}).back(), QStringLiteral("o2"));
}

// Two lines' cells are one terminal grid when their pitches are one whole number of pixels and
// their cells start whole cells apart (give or take a pixel), however far apart the lines stand.
TEST(ScreenCells, LinesInWholeCellsOfOnePitchAreOneGrid) {
  struct Case {
    double phaseA, pitchA, phaseB, pitchB;
    bool oneGrid;
  };
  const Case cases[] = {
      {3.4, 8.0, 3.4 + 80 * 8, 8.0, true},         // eighty cells on
      {3.4, 8.04, 3.4 + 80 * 8 + 0.8, 7.95, true},  // pitches measured a little off a whole 8
      {3.4, 8.0, 3.4 + 40 * 8 + 4, 8.0, false},     // half a cell off
      {3.4, 8.0, 3.4 + 40 * 9, 9.0, false},         // another font size
      {3.4, 8.4, 3.4 + 40 * 8.4, 8.4, false},       // no whole-pixel pitch: drift over a wide row
      {3.4, 0.0, 3.4, 8.0, false},                  // no cells found
  };
  for (const Case& c : cases) {
    CellLine a, b;
    a.phase = c.phaseA, a.pitch = c.pitchA, b.phase = c.phaseB, b.pitch = c.pitchB;
    EXPECT_EQ(oneCellGrid(a, b), c.oneGrid) << c.phaseA << "/" << c.pitchA << " " << c.phaseB << "/" << c.pitchB;
    EXPECT_EQ(oneCellGrid(b, a), c.oneGrid) << "the other way round";
  }
}
