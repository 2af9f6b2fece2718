#pragma once
// How sure the recognizer is of a line, told by its characters. Tesseract's confidence in a word
// falls far below what it gives each of the word's characters on a long word it has no dictionary
// entry for: an address bar's "file:/work/try6/files/sheet.html", every character read at 87 % and
// more, came back at 13 %, and a line under 40 % is dropped as noise. Noise (icons read as letters,
// a box's outline read as a word) has characters read at 80-95 %, on average lower than text.
#include <optional>
#include <vector>

#include "screentext/ScreenTextCorrection.h"

namespace vm::screentext {

// The mean confidence (0-100) of the characters of `words` where every one of them was read surely
// and, on average, very surely; nothing where a word has no characters known or they were not.
std::optional<double> sureCharactersConfidence(const std::vector<ScreenTextCorrection::Word>& words);

}  // namespace vm::screentext
