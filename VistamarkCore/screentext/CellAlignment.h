#pragma once
// Which character cell of a fixed-pitch line each sign the recognizer read belongs to.
#include "screentext/ScreenTextCorrection.h"

#include <vector>

namespace vm::screentext {

// One cell of a fixed-pitch line, from its first glyph's to its last's.
struct CellSlot {
  int cell = 0;
  double middle = 0;   // its middle column in the line's pixels
  bool inked = false;  // a glyph covers it
  bool bar = false;    // its glyph is an underscore's low bar
  bool pale = false;   // no glyph, but ink too light to be one (a grey ":" between a bold prompt's words)
  bool dot = false;    // its glyph is a period's dot
};

// The cell of each symbol, in order (empty when none fits): the alignment nearest the
// recognizer's boxes, which are often a few pixels off and drift by up to a cell along a line.
// An inked cell may go without a symbol (an underscore left out) or take two (a tilde read as two
// signs), but not both within one run of inked cells: there the boxes drifted, and each glyph takes
// one sign in the order read. A symbol whose box holds no ink (`overBlank`) may fall in a cell
// without ink (a sign read from nothing), and any symbol in a pale cell, at a cost.
std::vector<int> alignToCells(const std::vector<const ScreenTextCorrection::Symbol*>& symbols,
                              const std::vector<bool>& overBlank, const std::vector<CellSlot>& lineCells,
                              double pitch);

}  // namespace vm::screentext
