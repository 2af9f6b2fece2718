#pragma once
// Lines of a fixed-pitch font drawn pixel by pixel, and what the recognizer read in them, for the
// tests of spacing by cells and of the signs the cells' shapes decide.
#include <QRect>
#include <QString>

#include <vector>

#include "CorrectionFixture.h"

namespace fixed_pitch_test {

using namespace vm;
using namespace correction_test;

// A line in a fixed-pitch font with cells 7 px wide from column 2: each character of `cells` is
// drawn centred in its cell:
//   a lowercase letter  an x-high block
//   any other letter or sign not below  a block from the capitals' top
//   " "       nothing
//   "k"       a stem and an arm a pixel apart
//   "w"       a letter as wide as its cell whose last column stands a pixel apart
//   "W"       a letter as wide as its cell in two halves with no column between
//   "V"       a letter whose first column touches the glyph before it and whose last two columns
//             stand apart with no column between
//   "m"       a letter in a light colour of which only a wave at the x-height is as dark as ink
//   "z"       a letter above the x-height over a faint rule as wide as its cell
//   "{"       a capital whose foot meets the underscore before it
//   "|"       a stem set off its cell's middle
//   "." / ":" a dot on the baseline / two
//   ","       a dot with a tail below it
//   "_"       a bar below the baseline as wide as its cell
//   "="       an underscore a pixel short of its cell's right side
//   "^"       an underscore too pale to be ink
//   "-"       a bar at the letters' middle as wide as its cell
//   "~"       a wave
//   "'" / "!" a tick / a tick two pixels wide
//   '"'       two ticks two pixels apart
//   "\u02ba"  two ticks two pixels apart, each as tall as half the line's ink
//   "`"       a quote in a light colour (faint ink only)
//   "/"       a slanted stroke
//   "[" "]" "(" ")"  from above the letters to below the baseline
//   "$"       an S with a faint stroke out of both ends
//   "%"       three short strokes a pixel apart on the baseline (what ink an antialiased glyph's
//             faint joins leave)
//   "\u2013" / "\u2236"  a hyphen / a colon too pale to be ink
//   "\u2033"  two ticks so close that only their inner columns are ink
//   "\u00af"  a short dash at the x-height
//   "\u2035"  a backtick (a tick high in its cell leaning down to the right)
// Returns the cells' boxes.
inline std::vector<QRect> drawFixedPitch(Line& line, const QString& cells) {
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
    } else if (c == QChar(0x2BA)) {
      line.pattern(left + 2, 2, {"#..#", "#..#", "#..#", "#..#", "#..#"});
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
    } else if (c == QChar(0x2035)) {  // a backtick
      line.pattern(left + 1, 2, {"#....", ".#...", "..#.."});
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
inline std::vector<Word> readCells(const QString& read, const std::vector<int>& cellOf, const std::vector<QRect>& cells,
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
inline const std::vector<const char*> kSmallS = {".####", "#....", "#....", ".###.", "....#", "....#", "####."};
inline const std::vector<const char*> kSmallR = {"#.###", "##...", "#....", "#....", "#....", "#....", "#...."};

}  // namespace fixed_pitch_test
