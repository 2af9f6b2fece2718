#pragma once
// What a recognizer trained on print misreads in small toolkit text, mended on the pixels' word.
#include "screentext/ScreenTextCorrection.h"

#include <QImage>

#include <vector>

namespace vm::screentext {

// `words` (one line, each with its symbols; boxes in the pixels of `line`, dark text on white,
// Grayscale8) with underscores read as word spaces restored, words split after a period inside a
// name joined, a "1" read as a letter mended, word spaces left out put back (a number's unit too),
// an "l" read as a dotted letter and an "rn" read as an "m" mended, and a lost "i" put back
// (WordUnderscores, WordSpaces, DigitOnes, DottedLetters, SplitArches). Each rule has its switch
// (CorrectionRules). Each change rests on the line's pixels, whatever the recognizer's confidence.
// Whether any changed; `spacesShown`, when given, gets whether the pixels show each word space
// between the words as mended (WordSpaces' wordSpacesShown).
bool mendToolkitWords(std::vector<ScreenTextCorrection::Word>& words, const QImage& line, bool* spacesShown = nullptr);

// Whether `line` (dark text on white, Grayscale8, at its own size) shows a row of glyphs that
// `text` can be the reading of: three glyphs or more side by side, each of one or two of its
// letters. A lone glyph or an icon is not; a word of stems ("Kill", which a recognizer reads
// unsurely on its own) is.
bool showsGlyphsOf(const QImage& line, const QString& text);

}  // namespace vm::screentext
