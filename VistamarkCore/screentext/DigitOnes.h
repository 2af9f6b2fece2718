#pragma once
// A digit one told from an l, an I or an i by its flag.
#include "screentext/LineLetters.h"
#include "screentext/ScreenTextCorrection.h"

#include <vector>

namespace vm::screentext {

// At 10-13 px a "1" is a stem with a flag of a pixel or two at its top-left, and a recognizer
// reading it beside letters ("Dec 1", "Apr 11") takes it for an "l", "I", "i" or "T". No letter of a
// toolkit's sans font has that shape: an l or I is a bare stem (at most a tail at the bottom), an i
// has a dot, a t's bar and a T's top cross the stem. A run of symbols of a word of `words` read so,
// each over one glyph of one mark of the digits' height that is a flagged stem (a foot on both
// sides at the bottom or none), becomes ones where it stands alone, beside a digit or a sign, or
// apart from the letters before it by a blank more than twice as wide as any between them; the
// word is then split there ("Decl" -> "Dec 1"). A serif font's l has a flag too, but stands as
// close to the letters before it as they stand to each other. A glyph another word read as a digit
// keeps the reading it has. Whether any changed.
bool mendDigitOnes(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

}  // namespace vm::screentext
