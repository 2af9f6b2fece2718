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

// A zero with a slash or a dot inside (as some fonts draw it) is read as a "6" or a "9" at 10-12 px.
// A 6 is open on the right between its top's hook and its bowl, a 9 open on the left under its
// bowl; a zero's ring is closed on both sides. A symbol of `words` read "6" or "9" whose box holds
// one glyph of one mark of the digits' height, no wider than tall (not touching its neighbours),
// with ink in the two columns at each of its sides in every row between its top and bottom rows,
// becomes "0". Whether any changed.
bool mendClosedZeros(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

}  // namespace vm::screentext
