#pragma once
// Where the letters of a found line stand, from its ink.
#include "screentext/ScreenPixels.h"
#include "screentext/TextLine.h"

namespace vm::screentext {

// Where a line's letters stand: the highest row of its ink and its baseline, the lowest row still
// well filled with ink (below it only descenders reach).
struct LetterRows {
  int top = 0, baseline = 0;
  int height() const { return baseline - top + 1; }
};

// The rows of `line`'s letters on `background`: signs less than half as tall as the letters
// (hyphens, dots) are left out of the baseline.
LetterRows letterRowsOf(const Pixels& px, const TextLine& line, QRgb background);

}  // namespace vm::screentext
