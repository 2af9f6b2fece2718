#pragma once
// The character cells of a line set in a fixed-pitch font (a terminal's rows, code), found from
// where its glyphs stand.
#include "screentext/TextLine.h"

#include <optional>
#include <vector>

namespace vm::screentext {

// Fixed-pitch text this many cells apart or nearer on one row is one line (a listing's columns
// are a few spaces apart).
constexpr int kJoinedCells = 6;

// A grid of character cells: where one cell's middle lies, and the cells' width.
struct CellGrid {
  double origin = 0, pitch = 0;
  // Whether `centre` lies in the middle of a cell, give or take a pixel and a bit.
  bool centres(double centre) const;
  // Whether nearly every one of `centres` does.
  bool holds(const std::vector<double>& centres) const;
};

// The centres of the parts of `line` that are one glyph wide (no wider than three quarters of
// `lh`, the height of the letters' line), from the left: letters and signs taller than a third of
// the line (not dots and hyphens, whose place in their cell varies less with the font than with the
// sign).
std::vector<double> glyphCentres(const TextLine& line, int lh);

// The grid of a line set in a fixed-pitch font, from the glyphs' centres: nothing when it has too
// few glyphs to tell, or when its glyphs stand at the uneven distances of a proportional font.
std::optional<CellGrid> cellGridOf(const TextLine& line, int lh);

// The same, where glyphs that touch may make parts of a cell and a half (an underscore joined to a
// letter beside it), which cellGridOf takes for a proportional font's wide letter: nearly every
// glyph stands in the middle of a cell all the same.
std::optional<CellGrid> touchingCellGridOf(const TextLine& line, int lh);

// The grid of one line of fixed-pitch text that `a` and `b`, beside each other on one row, are
// parts of: the glyphs of both stand in the middle of its cells. Nothing when they are not. Glyphs
// are measured against the taller of the two: a field of letters without ascenders ("-rwxr-xr-x")
// is as low as its letters are wide.
std::optional<CellGrid> sharedCells(const TextLine& a, const TextLine& b);

}  // namespace vm::screentext
