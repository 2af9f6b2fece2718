#pragma once
// Underscores between two words as read, where the recognizer took one for a word space.
#include "platform/tesseract/LineLetters.h"
#include "platform/tesseract/ScreenTextCorrection.h"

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

}  // namespace vm::screentext
