#pragma once
// Character cells of fixed-pitch lines across a whole screen. A terminal or an editor draws each
// character in a cell of whole pixels, so a sign has the same pixels in every cell it fills, on
// every line of the same font: what most of those cells were read as, the others are too.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vm::screentext {

// The ink of one cell: `width` columns by `rows` rows from a fixed number of rows above the
// line's baseline, each pixel's ink 0-255 with the cell's darkest pixel as full ink (a word in
// another colour is lighter or darker as a whole).
struct CellInk {
  int width = 0, rows = 0;
  std::vector<uint8_t> ink;
  // A sign's ink reaches at most two cells' widths above the baseline and one below it: the rows
  // of a cell `width` wide, and the row of its baseline.
  static constexpr int rowsFor(int width) { return 3 * width + 1; }
  static constexpr int baselineRowFor(int width) { return 2 * width; }
};

// One glyph of one cell as read in a line's text.
struct ReadCell {
  qsizetype at = 0;      // where its sign starts in the text
  qsizetype length = 0;  // how many characters the recognizer read from it
  QString sign;          // what it was read as; empty when the recognizer read nothing from it
  bool decided = false;  // its sign was decided by its shape: it votes but is not outvoted
  CellInk pixels;
  // The ink of the cell's own columns, where the line's cells fall (empty when not known).
  CellInk aligned;
  // One cell of a glyph across several (letters that touch): it has no pixels of its own, and
  // takes the sign of the cells surely read whose columns show the same inner ink, or of most
  // such cells with the same pixels when none are.
  bool piece = false;
  // What the recognizer read in a cell whose sign its shape decided otherwise.
  QString readAs{};
};

// A line's text as spaced by its cells, and the cells read in it.
// A cell read as nothing holds a placeholder in the text until the cells like it give it a sign.
struct CellLine {
  QString text;
  std::vector<ReadCell> cells;
  bool changed = false;  // a cell took the sign of the cells like it
  int unread = 0;        // cells still read as nothing, but for cells of touching glyphs
  double phase = 0, pitch = 0;  // where the cells start, in the picture's pixels, and their width
};

// Whether two lines' cells are of one grid, a terminal's: as wide, and whole cells apart.
bool oneCellGrid(const CellLine& a, const CellLine& b);

// Whether each of `centres` (columns of the picture) lies in the middle of a cell of `line`'s grid,
// give or take a pixel and a bit.
bool inCellMiddles(const CellLine& line, const std::vector<double>& centres);

// The whole-pixel pitch most cells of `lines` have (a terminal's), when enough cells show it:
// nothing for a picture without fixed-pitch lines.
std::optional<int> screenPitchOf(const std::vector<const CellLine*>& lines);

// What the text holds for a cell read as nothing.
inline constexpr QChar kUnreadCell = QChar(0xFFFC);

// A line's text once its cells read as nothing are told, but for the cells of touching glyphs
// nothing told (the recognizer read nothing from them either).
inline QString toldText(const CellLine& line) {
  QString text = line.text;
  return text.remove(kUnreadCell);
}

// Whether two cells show the same sign's pixels (a little leeway for a neighbour's faint edge);
// the same but in their outer columns.
bool sameCellInk(const CellInk& a, const CellInk& b);
bool sameInnerInk(const CellInk& a, const CellInk& b);
// How far apart two cells' pixels are: the mean difference of their ink (0-255).
double inkDistance(const CellInk& a, const CellInk& b);

// Cells with the same pixels, on any of `lines`, hold the same sign: where at least three of them
// were read, half of those at least (two at least) as one sign and fewer as any other, the others
// take it, those read as
// nothing too (never a curly quote, and never over a sign the cell's shape decided; a curly quote
// read in cells whose pixels others show read as the straight quote counts as that quote). A group read
// as a sign its ink has not the height of (the font's x-height and capitals' rows from the groups
// surely read) takes the reading that has it; one read as a sign more cells of other pixels surely
// are takes another of its readings; a cell of glyphs that touch takes the sign of the cells
// surely read whose own columns show the same ink but in their outer ones; a cell whose shape
// decided another sign than the recognizer read takes back its reading where most cells of its
// pixels were read so and the font's cells surely read as the decided sign have other pixels (a
// Terminus "@", which stands on the baseline, taken for a zero beside a digit); a ring read as a zero
// without the dot or slash the font's zeros have is an "O"; a round glyph read as a round letter
// that reaches below the baseline (with ink in its middle, or read as "@" too) is an "@"; cells
// read as one letter in both cases, too few to settle it, take the case of their height. The
// texts are rewritten and marked changed.
void settleAlikeCells(std::vector<CellLine*>& lines);

}  // namespace vm::screentext
