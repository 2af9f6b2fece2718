#pragma once
// Shapes of one cell's ink that tell a sign whatever it was read as.
#include "screentext/ScreenCells.h"

#include <QRect>
#include <QString>

#include <optional>

namespace vm::screentext {

// In a glyph's middle: ink this light at most leaves a hole; this dark at least is a mark.
inline constexpr int kHoleInk = 80, kMarkInk = 160;
// Pixels this much ink or more count for a cell's box.
inline constexpr int kBoxInk = 128;

// Where a font's x-height letters and its capitals and digits start in their cells (-1: not seen).
struct FontRows {
  int xHeightTop = -1, capitalTop = -1;
  // Both seen, and apart enough to tell an x-height letter from a capital.
  bool known() const { return xHeightTop >= 0 && capitalTop >= 0 && xHeightTop - capitalTop >= 2; }
};

// The box of a cell's pixels of ink.
QRect boxOf(const CellInk& cell);
// The most ink in the middle third of a box's columns and rows (a zero's dot or slash, or an O's
// hole).
int middleInk(const CellInk& cell, const QRect& box);

// Where a stem's arms reach: to its left and right in the top two rows of a box, and in the bottom
// two, beside its stem (nothing when there is none).
struct StemArms {
  bool topLeft = false, topRight = false, footLeft = false, footRight = false;
};
std::optional<StemArms> stemArms(const CellInk& cell, const QRect& box);

// Whether a glyph's top row reaches in from both of its sides over what is below it, faint or
// notched as it may be, or with `across`, over every column between: closed at its top (a
// prompt's bold "o" whose thin arc left it looking like a "u" or a "v").
bool closedAtTop(const CellInk& cell, const QRect& box, bool across);

// Whether a glyph's top row reaches out past the strokes under it on both sides: serifs, as a
// typewriter face's "u" and "v" have (a round letter's arc lies within its sides).
bool serifedTop(const CellInk& cell, const QRect& box);

// Whether a cell's ink starts and ends in a short stroke in its middle, out of both ends of what is
// between: a dollar sign's (an S starts and ends in its arcs, as wide as the letter).
bool dollarShaped(const CellInk& cell);

// Whether a glyph read as `sign` (and also as "@" when `readAsAt`) has an "@"'s shape: round and
// reaching below the baseline; read as a small letter, it also rises over the x-height and has ink
// in its middle (a capital "C" has none there); read as a capital, one of its readings was "@".
bool atSignInk(const QString& sign, bool readAsAt, const CellInk& ink, const QRect& box, const FontRows& rows);

// Whether a cell's ink is a flat wave over the baseline, a tilde's: at most half the x-height
// tall, half the cell wide at least, nothing under it down to the baseline, and its top dipping
// between higher columns on both sides (a hyphen's and an equals sign's tops are flat).
bool tildeInk(const CellInk& cell, const FontRows& rows);

}  // namespace vm::screentext
