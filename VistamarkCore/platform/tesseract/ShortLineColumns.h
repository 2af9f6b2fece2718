#pragma once
// Short lines that stand one above the other in a column (an editor's line numbers in its gutter),
// read again side by side: a recognizer reads a lone glyph badly ("4" as "a", "1" as nothing) and
// the same glyph well among others of its kind.
#include "platform/tesseract/ScreenTextPreparation.h"

#include <QString>

#include <functional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace vm::screentext {

// The located lines of `blocks` no wider than a few glyphs, grouped by the column they stand in:
// one above the other, in letters of one height, their right or their left sides in line. Each
// group holds block indices from the top, at least two and at most a handful, so that a long
// gutter is read in pieces.
std::vector<std::vector<size_t>> shortLineColumns(const std::vector<ScreenTextPreparation::Block>& blocks);

// The pixels of lines (dark text on white, each at its own size) side by side on one row, their
// bottoms in line, a letter's height or more apart; `places` gets each line's columns in it.
QImage sideBySide(const std::vector<const QImage*>& lines, std::vector<std::pair<int, int>>& places);

// What one line of a column read among the others: its text (empty when nothing was read in its
// place) and the least confidence of its glyphs (0-100).
struct ColumnSlotReading {
  QString text;
  double leastConfidence = 0;
};

// `column`'s lines of `blocks` read side by side as one line of text, each line's reading taken from
// the glyphs read in its place.
std::vector<ColumnSlotReading> readSideBySide(tesseract::TessBaseAPI& api, const ScreenTextPreparation& preparation,
                                              const std::vector<ScreenTextPreparation::Block>& blocks,
                                              const std::vector<size_t>& column);

// Whether what `column`'s line `k` read among the others (`places`, from readSideBySide) can be its
// reading: a letter or digit for each glyph its pixels show, and no glyph of it read as one
// character where a glyph of the same pixels, in it or in another line of the column, was read as
// another ("11" read as "14").
bool holdsInColumn(const std::vector<ScreenTextPreparation::Block>& blocks, const std::vector<size_t>& column,
                   const std::vector<ColumnSlotReading>& places, size_t k);

}  // namespace vm::screentext
