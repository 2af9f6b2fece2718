#pragma once
// An "rn" set tight, read as an "m".
#include "screentext/LineLetters.h"
#include "screentext/ScreenTextCorrection.h"

#include <vector>

namespace vm::screentext {

// At 10 px an "r" and an "n" set tight make one mark of three stems, which a recognizer reads as an
// "m" ("Tum" for "Turn"). The pixels tell them apart: the arch of an "m" runs dark into its middle
// stem, the arm of an "r" stops short of the "n" and leaves a paler pixel beside the n's stem on
// the top row. A symbol of `words` read "m" whose one glyph in `letters` is one mark of the
// x-height with three stems, on whose top row the pixel just before the middle stem is paler than
// the stem's and no more than two thirds ink, is an "r" and an "n". Whether any changed.
bool mendRnReadAsM(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

}  // namespace vm::screentext
