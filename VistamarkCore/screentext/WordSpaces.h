#pragma once
// Word spaces the recognizer left out between two words of a line.
#include "screentext/LineLetters.h"
#include "screentext/ScreenTextCorrection.h"

#include <vector>

namespace vm::screentext {

// A recognizer that knows a phrase as one token ("pullrequest") may leave out a word space the
// pixels show. A word of `words` whose glyphs in `letters` leave a blank as wide as the line's own
// word spaces (the blanks between its other words) and twice as wide as any other blank in the word
// (none of which is closed), between two letters or digits, is two words. A word alone (a table's
// cell) is split only between a number and its unit ("1.4MB"), at a blank of two fifths of the
// capitals' height; so is a word of one digit and one letter ("3h"), where the line's word spaces
// may be the wider blanks between a table's cells. A number read with its unit as one word ("9KB"
// beside other cells) is split only between them, at a blank of that width that is wider than any
// other between the word's letters and digits. Whether any changed.
bool restoreWordSpaces(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

// Whether the pixels show each word space between `words` (two or more, boxes in the pixels of
// `letters`): a blank of two fifths of the capitals' height (three columns at least), twice as
// wide as any blank between the letters and digits of the words beside it. A recognizer doubts
// small text's word spaces ("3 KB" read sure of each glyph and unsure of both words).
bool wordSpacesShown(const std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

// A period inside a name ("maria. lopez@example.org") may be read as a sentence's end. Two words of
// `words`, the first ending in a period after a letter or digit and the second starting with one,
// whose period in `letters` has no wider blank after it than twice the one before it, and narrower
// than two fifths of the capitals, are one word. Blanks are counted in columns free of the palest
// ink: antialiasing leaves a period's faint edge a column or two from its ink. Whether any changed.
bool joinAtPeriods(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

}  // namespace vm::screentext
