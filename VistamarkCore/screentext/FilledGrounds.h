#pragma once
// Boxes of one flat colour that text stands on, drawn on another ground: a terminal's reverse video
// or coloured cells ("-- INSERT --", a search match, a status bar), a flat button's face, a tag.
// The box's outline is where one ground meets another, not a glyph's edge: found as a glyph it
// swallows the text inside it (the whole box reads as one dark blot) or stands beside it as a bar.
#include "screentext/ScreenPixels.h"
#include "screentext/TextLine.h"

#include <QRect>

#include <cstdint>
#include <vector>

namespace vm::screentext {

// The filled boxes of `px` that hold text: a run of one flat colour at least 12 pixels long with
// another ground above it (or another box of its colour running past its side), whose ends run
// down as sides in that colour beside another ground to a row above another ground, 8 to 160 rows
// down (a glyph's foot may touch that last row); inside, mostly its colour with one line of
// something else standing on it (a window's face holds lines apart); beyond a line or two around
// it, not its colour again (the inside of a frame). Wider than tall by half at least (a word's
// box, not a check box's or a radio button's), or one cell in reverse video (isOneCell) amid a row
// of cells. Each as the fill's own pixels. Square corners only: a rounded button's sides are its
// frame's business (WidgetFrames).
std::vector<QRect> filledGrounds(const Pixels& px);

// Whether the filled box `fill` is one fixed-pitch cell (taller than wide): a letter in reverse
// video inside a word, which is read with its word, not as a box of its own.
bool isOneCell(const QRect& fill);

// `edges` (a w-wide map of differing pixels, as TextLineFinder finds them) without the edges of
// each box's outline: the ground's changes around its fill, left and above it on the ground
// outside, right and below it on the fill's last column and row.
void clearOutlines(std::vector<uint8_t>& edges, int w, const std::vector<QRect>& fills);

// The index of the box of `fills` that `part` lies inside; -1 when none holds it.
int fillHolding(const QRect& part, const std::vector<QRect>& fills);

// `lines` with each line cut where its glyphs pass onto or off a filled box of `fills` (a key's
// name on its box beside the key's number on the ground), so that each side's ends are judged
// against its own ground. A thin upright stroke beside a box (a field's side, a caret) stays.
std::vector<TextLine> withFillsApart(std::vector<TextLine> lines, const std::vector<QRect>& fills);

// Whether the glyph `last` before a filled box's edge and the glyph `first` after it (`fillBefore`
// and `fillAfter` their boxes in `fills`, -1 for none) stand in neighbouring cells, no space
// between: each glyph is flush against the edge (within its cell's side bearing) or a box's edge
// meets the other's. A button's label has room around it inside its face.
bool inNextCells(const QRect& last, const QRect& first, int fillBefore, int fillAfter, const std::vector<QRect>& fills);

// Notes in each line of `lines` the cells of `cells` (one cell in reverse video each) its glyphs
// stand in, to be read on their own colour within the line.
void takeReversedCells(std::vector<TextLine>& lines, const std::vector<QRect>& cells);

}  // namespace vm::screentext
