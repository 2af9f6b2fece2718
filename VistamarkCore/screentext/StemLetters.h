#pragma once
// Letters that are one upright stem (i, l, I) drawn side by side, counted from the pixels.
#include "screentext/LineLetters.h"
#include "screentext/ScreenTextCorrection.h"

#include <vector>

namespace vm::screentext {

// At 10-11 px the stems of "ll", "ill" or "ili" touch and make one mark, and a recognizer reading
// it as fewer letters ("Wil", "instal", "Lil") leaves one out. The pixels count them: such a mark
// has ink in every row of every column from the x-height to the baseline, and each stem is a
// column darker than those beside it; a stem rising in unbroken ink above the x-height is an "l"
// (or I), one that stops there an "i". In each word of `words`, the runs of such stems the pixels
// show (between the word's other glyphs) are set against the runs of symbols read "i", "l" or "I"
// (between its other symbols): where the runs pair up and one of them is read one stem short, the
// letter left out is put in. Whether any changed.
bool restoreStemLetters(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters);

}  // namespace vm::screentext
