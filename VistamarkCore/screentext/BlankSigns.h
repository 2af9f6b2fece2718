#pragma once
// Signs a recognizer reads where a line shows nothing.
#include "screentext/LineLetters.h"
#include "screentext/ScreenTextCorrection.h"

#include <vector>

namespace vm::screentext {

// A wide blank (between a label and its field) may be read as a dash or an underscore, and the
// stem at a field's start read twice, once as such a sign with a box of no width ("_lab"). Dashes
// and underscores at the start of a word of `words` (or making up the whole word) whose box holds
// no ink of `letters`, or which are less than a pixel wide with no bar they could be near them
// (no ink under the baseline for an underscore, no flat mark between the x-height and the baseline
// for a dash) before the word's other symbols, are left out; a word of nothing else goes. Whether
// any changed.
bool dropSignsOverBlanks(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

}  // namespace vm::screentext
