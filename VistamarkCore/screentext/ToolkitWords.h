#pragma once
// What a recognizer trained on print misreads in small toolkit text, mended on the pixels' word.
#include "screentext/ScreenTextCorrection.h"

#include <QImage>

#include <vector>

namespace vm::screentext {

// `words` (one line, each with its symbols; boxes in the pixels of `line`, dark text on white,
// Grayscale8) with dashes and underscores read over a blank left out, periods read as underscores
// and underscores read as periods mended, underscores read as word spaces or as nothing restored,
// words split after a period inside a name (read or not) joined, a "1" read as a letter and a
// closed zero read as a 6 or 9 mended, word spaces left out put back (a number's unit too), an "l"
// read as a dotted letter, a "J" read as a "j" and an "rn" read as an "m" mended, and a lost "i"
// or a stem left out of touching stems put back (BlankSigns, WordUnderscores, WordSpaces,
// DigitOnes, DottedLetters, SplitArches, StemLetters). Each change rests on the line's pixels,
// whatever the recognizer's confidence. Whether any changed; `spacesShown`, when given, gets
// whether the pixels show each word space between the words as mended (WordSpaces'
// wordSpacesShown).
bool mendToolkitWords(std::vector<ScreenTextCorrection::Word>& words, const QImage& line, bool* spacesShown = nullptr);

// Whether `line` (dark text on white, Grayscale8, at its own size) shows a row of glyphs that
// `text` can be the reading of: three glyphs or more side by side, each of one or two of its
// letters. A lone glyph or an icon is not; a word of stems ("Kill", which a recognizer reads
// unsurely on its own) is.
bool showsGlyphsOf(const QImage& line, const QString& text);

}  // namespace vm::screentext
