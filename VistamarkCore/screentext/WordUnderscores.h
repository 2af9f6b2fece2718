#pragma once
// Underscores between two words as read, where the recognizer took one for a word space.
#include "screentext/LineLetters.h"
#include "screentext/ScreenTextCorrection.h"

#include <vector>

namespace vm::screentext {

// A recognizer trained on print reads an underscore joining two words ("HomeNet_5G") as a word
// space. Two neighbouring words of `words` between whose glyphs `letters` shows a flat bar low on
// the baseline, as dark as the letters, reaching across the gap from the one's last glyph to the
// other's first and no further under their letters (an underline runs under them), are one word
// joined by "_". A bar whose end touches a letter's foot, and so went into the letter's mark, is
// found by its row under the blank between the words. Whether any changed.
bool restoreUnderscores(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

// At 10-11 px a recognizer reads a period inside a name ("mail.net") as an underscore at times.
// The pixels tell: an underscore is a flat bar at or under the baseline, a period a dot no wider
// than it is tall standing on the baseline. A symbol of `words` read "_" whose box holds one such
// dot and nothing else becomes ".". Whether any changed.
bool periodsReadAsUnderscores(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

// At 10 px an underscore inside a name ("upload_c") may be read as a period. A symbol of `words`
// read "." whose box holds one flat bar under the baseline, three columns wide or more, and nothing
// else becomes "_". Whether any changed.
bool underscoresReadAsPeriods(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

// An underscore inside a name set tight at 10 px ("render_a") may be read as nothing. In a word of
// `words` whose letters' glyphs in `letters` are as many as its symbols, a flat bar under the
// baseline no wider than the capitals are high, under the blank between two of those glyphs, that
// no sign was read over, is an "_" between the symbols of the glyphs either side. Whether any
// changed.
bool restoreUnreadUnderscores(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

}  // namespace vm::screentext
