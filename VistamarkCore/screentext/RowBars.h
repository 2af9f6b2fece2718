#pragma once
// Upright strokes that stand alone beside the words of a row and are text: a shell's "|".
#include "screentext/ScreenPixels.h"
#include "screentext/TextLine.h"

#include <QRect>

#include <vector>

namespace vm::screentext {

// Whether `bar` stands in the rows of the line boxed by `box`: from the letters' top (give or take
// two pixels) down to below their baseline no further than a descender reaches, at most twice as
// tall as the line, as a "|" of its font does.
bool standsInRowsOf(const QRect& bar, const QRect& box);

// Puts each of `bars` that stands in a cell of a fixed-pitch line, between two of its glyphs (or,
// under bars-at-row-ends, a blank cell or less before its first or after its last: a commit
// graph's branch line), into that line: a "|" of a shell's pipe is taller than the letters beside
// it, and reaches from their top to below their baseline, as a descender does. A widget's side or
// a column's rule reaches above the letters, and a caret stands between two cells, not in one.
void takeBarsInCells(std::vector<TextLine>& lines, const std::vector<QRect>& bars);

// `lines` (in reading order) with two neighbours of one row joined across a "|" that stands alone
// between them, as the shell's pipe does between two commands whose glyphs touch too much to show
// their cells: on one ground and one baseline, the bar no higher than their letters, reaching below
// them no further than a descender, and no further from either than a letter's height (or, under
// bars-between-cells, a few cells where the bar stands in a cell of both sides' grid: a compiler's
// line number before its code). A widget's side or a separator reaches above the letters.
std::vector<TextLine> withRowsJoinedAcrossBars(const Pixels& px, std::vector<TextLine> lines, const std::vector<QRect>& bars);

}  // namespace vm::screentext
