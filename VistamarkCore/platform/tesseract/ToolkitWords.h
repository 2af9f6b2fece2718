#pragma once
// What a recognizer trained on print misreads in small toolkit text, mended on the pixels' word.
#include "platform/tesseract/ScreenTextCorrection.h"

#include <QImage>

#include <vector>

namespace vm::screentext {

// `words` (one line, each with its symbols; boxes in the pixels of `line`, dark text on white,
// Grayscale8) with underscores read as word spaces restored, words split after a period inside a
// name joined, word spaces left out put back, an "l" read as a dotted letter mended, and a lost "i"
// or a stem left out of touching stems put back (WordUnderscores, WordSpaces, DottedLetters,
// StemLetters). Each change rests on the line's pixels, whatever the recognizer's confidence.
// Whether any changed.
bool mendToolkitWords(std::vector<ScreenTextCorrection::Word>& words, const QImage& line);

}  // namespace vm::screentext
