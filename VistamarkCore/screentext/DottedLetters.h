#pragma once
// An "l" told from an "i" or a "!" by its dot.
#include "screentext/LineLetters.h"
#include "screentext/ScreenTextCorrection.h"

#include <vector>

namespace vm::screentext {

// At 10-13 px an "l" differs from an "i" or a "!" in a few pixels, and a recognizer reading a word
// it does not know ("Ctrl") takes one for the other ("Ctri"). The pixels tell: an "i" is a stem up
// to the x-height under a dot of its own, a "!" a stem over a dot of its own; an "l" is one stem of
// even ink from the ascenders' height to the baseline, with nothing above or below it (a capital I
// is the same bar at these sizes; its antialiased top may leave a pale pixel right over it). In a
// word of `words` with more symbols read "i", "j" or "!" than
// `letters` shows dotted glyphs (or stems under a dot too pale to be a mark, or joined to it by
// fainter ink as in bold text), a symbol read "i" or
// "!" whose box holds one such stem (or, where it holds none, such a stem joined only to the ink of
// the symbols read before it and of a sign read after it: "rl+" touching at 10 px), no dotted glyph
// and no stem another symbol was read as becomes
// "l", or "I" when it starts a word before a small letter or follows a sign at the word's end
// ("Ctrl+I"); not after an "f", whose ligature "fi" has a dotless i.
// Whether any changed.
bool mendDottedLetters(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

// An "i" whose stem touches the letter beside it ("it", "ri") may be read as that letter alone ("3
// tems", "Fr"). In a word of `words` whose glyphs in `letters` show one dot more than its symbols
// have dotted letters (i, j, !, ?, :, ; or a letter with an accent), the one dot no such symbol
// covers, small and apart above the x-height over a stem down to the baseline, puts an "i" before
// the letter the recognizer began there, or after the one symbol whose box ends over it. Whether
// any changed.
bool restoreDottedLetters(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

}  // namespace vm::screentext
