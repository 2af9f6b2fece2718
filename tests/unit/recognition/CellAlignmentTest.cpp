// Which character cell of a fixed-pitch line each sign the recognizer read goes to.
#include <gtest/gtest.h>

#include "screentext/CellAlignment.h"

using namespace vm;
using namespace vm::screentext;
using Symbol = ScreenTextCorrection::Symbol;

namespace {

constexpr double kPitch = 8;

// A line's cells from a picture of them: a letter for a glyph of its own, "_" for one cell of an
// underscore's bar, "*" for a period's dot, " " for a cell without ink, "." for one with ink too
// pale to be a glyph. Cell k's middle is at 8k + 4.
std::vector<CellSlot> cellsOf(const char* picture) {
  std::vector<CellSlot> cells;
  for (int k = 0; picture[k]; ++k) {
    const char c = picture[k];
    cells.push_back({k, kPitch * k + kPitch / 2, c != ' ' && c != '.', c == '_', c == '.', c == '*'});
  }
  return cells;
}

// A sign read with its box from column `left` to `right`.
struct Read {
  const char* sign;
  double left, right;
  bool overBlank = false;  // its box holds no ink
};

}  // namespace

TEST(CellAlignment, PutsEachSignInTheCellItWasReadFrom) {
  struct Case {
    const char* name;
    const char* cells;
    std::vector<Read> read;
    std::vector<int> placed;  // the cell of each sign read
  };
  const Case cases[] = {
      {"one sign to a cell, boxes a pixel off", "abc", {{"a", 1, 6}, {"b", 9, 14}, {"c", 17, 22}}, {0, 1, 2}},
      {"a cell left unread (an underscore left out)", "a_b", {{"a", 1, 6}, {"b", 17, 22}}, {0, 2}},
      // The recognizer took in an underscore's bar with the letter after it: the box of "i" starts
      // at the bar, its middle over the bar.
      {"a letter's box over the bar before it", "d __in", {{"d", 1, 6}, {"i", 17, 38}, {"n", 41, 46}}, {0, 4, 5}},
      // "@" read "Q@", the box of one of them from the cell before it to the one after, its middle
      // nearer the next cell's: it may lie anywhere in that box.
      {"a glyph read as two signs", "s@web",
       {{"s", 0, 9}, {"Q", 9, 13}, {"@", 2, 32}, {"w", 17, 23}, {"e", 23, 31}, {"b", 33, 39}}, {0, 1, 1, 2, 3, 4}},
      {"a glyph read as two signs, the next sign's box wide", "s@w",
       {{"s", 1, 6}, {"Q", 9, 13}, {"@", 13, 15}, {"w", 7, 31}}, {0, 1, 1, 2}},
      // A sign read after a word from the blank beside its last glyph.
      {"a sign from a blank cell", "sh  s", {{"s", 1, 6}, {"h", 9, 14}, {"=", 21, 23, true}, {"s", 33, 38}}, {0, 1, 2, 4}},
      // A sign whose box holds ink never goes to a cell without: it doubles up with its glyph's.
      {"a sign over ink beside a blank cell", "xx  1", {{"x", 1, 6}, {"x", 9, 14}, {"X", 13, 17}, {"1", 33, 38}}, {0, 1, 1, 4}},
      // A grey ":" between a bold prompt's words, too pale to be a glyph: read from its ink.
      {"a sign over a pale cell", "4.~", {{"4", 1, 6}, {":", 11, 13}, {"~", 17, 22}}, {0, 1, 2}},
      // A period left unread, the box of the letter before it reaching over it ("README.md" read
      // "README md"): the letter stays in its own cell, the dot's is left for the cells to tell.
      {"a letter's box over a period", "ME*md", {{"M", 1, 7}, {"E", 14.5, 29.5}, {"m", 26, 31}, {"d", 33, 39}}, {0, 1, 3, 4}},
      // Boxes drifting by a cell along a word (an editor's "Parser()" at 13 px): "a" and "r" nearer
      // one cell, the ")" box over both brackets. Each glyph takes one sign, in the order read.
      {"boxes drifting by a cell", "Parser()",
       {{"P", 0.6, 7.1}, {"a", 4.3, 11.8}, {"r", 8.5, 15.6}, {"s", 17.0, 22.6}, {"e", 24.9, 31.0}, {"r", 32.4, 39.0},
        {"(", 41.3, 47.0}, {")", 49.8, 62.0}},
       {0, 1, 2, 3, 4, 5, 6, 7}},
      // The same the other way: boxes drifting right, the first glyph left without a sign.
      {"boxes drifting by a cell to the right", "abcde",
       {{"a", 10, 16}, {"b", 18, 24}, {"c", 26, 32}, {"d", 32, 38}, {"e", 34, 40}},
       {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<Symbol> symbols;
    std::vector<bool> overBlank;
    for (const Read& r : c.read) {
      symbols.push_back({QString::fromUtf8(r.sign), QRectF(r.left, 0, r.right - r.left, 12), {}, 99});
      overBlank.push_back(r.overBlank);
    }
    std::vector<const Symbol*> pointers;
    for (const Symbol& s : symbols) pointers.push_back(&s);
    EXPECT_EQ(alignToCells(pointers, overBlank, cellsOf(c.cells), kPitch), c.placed) << c.name;
  }
}
