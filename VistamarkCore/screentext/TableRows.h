#pragma once
// The rows of a table or a tree view: cells that stand in columns read as one line each.
#include "screentext/ScreenPixels.h"
#include "screentext/TextLine.h"

#include <vector>

namespace vm::screentext {

// A grid's rule stands out from the ground at least this much (a spreadsheet's light grey lines).
constexpr int kRuleContrast = 2 * kEdgeContrast;

// How far a grid's rule runs past a row's letters, above and below: a cell's frame, not a "|".
constexpr int kRuleOverhang = 2;

// The rows a grid's rule must cover to stand beside `row`'s cells.
QRect ruleRowsOf(const QRect& row);

// Whether the column at `x` stands out from `ground` over all of `rows`, inside the picture.
bool ruleAt(const Pixels& px, int x, const QRect& rows, QRgb ground);

// Marks each line of `lines` (in reading order) that continues the row of the line before it as
// the next cell of a table's row: the two stand on one baseline in letters of one height, and
// another row of the picture holds lines in the same two columns (each lined up with its cell at
// its left, its right or its middle, as a column's cells are), or two more rows hold a cell of the
// second column after another, or a grid's rule (a cell's side, from above the letters to below
// them) stands between the two and at the same place between two lines of another row. The page's
// columns decide, whatever the ground between the cells (a row header on a grey column, a grid's
// rules) and however far apart they stand (a price right-aligned at the end of a wide column). A
// row of only two cells counts where its second column is aligned at its right on one ground (a
// tree view's sizes): an editor's line numbers and its code stay apart.
void markTableRows(const Pixels& px, std::vector<TextLine>& lines);

// `lines` with each cut where a grid's rule stands between two of its parts (cells a spreadsheet's
// grid keeps a few pixels apart, which the recognizer would read as one word: "1 | 312.00" read
// "1312.00"); each cell after the first continues its row.
std::vector<TextLine> withGridCellsApart(const Pixels& px, std::vector<TextLine> lines);

}  // namespace vm::screentext
