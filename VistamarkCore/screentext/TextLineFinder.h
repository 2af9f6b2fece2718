#pragma once
// Finds the text lines of a screen image: edges that differ from their neighbours are grouped
// into glyphs, glyphs into lines, and what widgets and windows draw beside words is left out.
#include "screentext/ScreenPixels.h"
#include "screentext/TextLine.h"

#include <vector>

namespace vm::screentext {

// The text lines of the image, in reading order (rows from the top, each row from the left).
std::vector<TextLine> findLines(const Pixels& px);

}  // namespace vm::screentext
