#pragma once
// Signs a recognizer reads where a line shows nothing.
#include "platform/tesseract/LineLetters.h"
#include "platform/tesseract/ScreenTextCorrection.h"

#include <vector>

namespace vm::screentext {

// A wide blank (between a label and its field) may be read as a dash or an underscore. Dashes and
// underscores at the start of a word of `words` (or making up the whole word) whose box holds no
// ink of `letters` are left out; a word of nothing else goes. Whether any changed.
bool dropSignsOverBlanks(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

}  // namespace vm::screentext
