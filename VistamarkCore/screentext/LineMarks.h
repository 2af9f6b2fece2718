#pragma once
// The marks of a line's pixels (its 8-connected groups of ink) and what their shapes say, for
// mending what the recognizer read against what the pixels show.
#include "screentext/ScreenTextCorrection.h"

#include <QImage>

#include <utility>
#include <vector>

namespace vm::screentext {

// Line pixels darker than this are ink.
constexpr int kInk = 128;
// Faint ink: any pixel clearly darker than the ground.
constexpr int kFaintInk = 200;

using Mark = ScreenTextCorrection::Mark;
using Glyph = ScreenTextCorrection::Glyph;

// Marks, left to right, as glyphs: marks that overlap across at least half the narrower one's
// width (the dot of an i, a colon) make one.
std::vector<Glyph> glyphsOfMarks(const std::vector<const Mark*>& marks);

// The marks of `line` (dark text on white, Grayscale8), in the order their first pixel is met.
std::vector<Mark> marksOf(const QImage& line);

// The rows of the highest and the lowest ink of `marks` (not empty).
std::pair<int, int> inkRowsOf(const std::vector<Mark>& marks);

// The first and last column from `left` to `right` of row `y` of `line` darker than `darkerThan`
// (-1 when none).
std::pair<int, int> inkSpanOf(const QImage& line, int y, int left, int right, int darkerThan);

// The runs of ink of row `y` of `line` from `left` to `right`, first and last column each.
std::vector<std::pair<int, int>> inkRunsOf(const QImage& line, int y, int left, int right, int ink = kInk);

// Whether any pixel of `r` (within `line`) is faint ink at least.
bool faintInkIn(const QImage& line, const QRect& r);

// Whether the mark reads the same mirrored left to right.
bool mirrorSymmetric(const Mark& mark);

// Whether two marks have the same pixels, wherever they lie.
bool sameShape(const Mark& a, const Mark& b);

}  // namespace vm::screentext
