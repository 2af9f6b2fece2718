#pragma once
// Word spaces the recognizer left out between two words of a line.
#include "platform/tesseract/LineLetters.h"
#include "platform/tesseract/ScreenTextCorrection.h"

#include <vector>

namespace vm::screentext {

// A recognizer that knows a phrase as one token ("pullrequest") may leave out a word space the
// pixels show. A word of `words` whose glyphs in `letters` leave a blank as wide as the line's own
// word spaces (the blanks between its other words; there must be one at least) and twice as wide
// as any other blank in the word (none of which is closed), between two letters or digits, is two words. Whether any changed.
bool restoreWordSpaces(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

}  // namespace vm::screentext
