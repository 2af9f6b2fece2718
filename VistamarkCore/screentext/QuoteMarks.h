#pragma once
// Straight and curly quotation marks, told apart by their pixels.
#include "screentext/ScreenTextCorrection.h"

#include <QImage>
#include <QString>

#include <vector>

namespace vm::screentext {

// Whether `text` holds a curly quotation mark (“ ” „ ‘ ’ ‚).
bool hasCurlyQuote(const QString& text);

// A recognizer trained on print reads a straight quotation mark as a curly one. A straight mark is
// one upright bar (two for a double mark) of even width from top to bottom; a curly one is a
// comma turned about, its round end heavier than its tail, which slants off to one side. Each
// curly mark of `words` whose ink in `line` (dark text on white, Grayscale8; the boxes of the
// words' symbols in its pixels) is upright bars of even width, as many as the mark has, becomes
// the straight one. A curly mark whose pixels say nothing clear stays as read.
void straightenQuotes(std::vector<ScreenTextCorrection::Word>& words, const QImage& line);

}  // namespace vm::screentext
