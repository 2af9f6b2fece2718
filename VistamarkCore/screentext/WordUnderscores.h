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

}  // namespace vm::screentext
