#pragma once
// Short lines read again beside others. A recognizer reads a lone glyph or two badly and the same
// glyphs well among others: an editor's line number "9" reads as nothing on its own and as "9"
// among the numbers of its gutter, the code "});" reads unsure on its own and sure after its line
// number.
#include "screentext/ScreenTextPreparation.h"

#include <QString>

#include <QRectF>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vm::screentext {

// One glyph a recognizer read in a line: its text, its box in the pixels of the picture it was
// given, how sure (0-100), and whether it starts a word.
struct ReadSymbol {
  QString text;
  QRectF box;
  double confidence = 0;
  bool startsWord = false;
};

// Reads a prepared block as one line of text: its glyphs from the left.
using LineSymbolReader = std::function<std::vector<ReadSymbol>(const ScreenTextPreparation::Block&)>;

// What a block read on its own: how many lines, and the text of one line and how sure (0-100).
struct AloneReading {
  int lines = 0;
  QString text;
  double confidence = 0;
};

// What a line read beside others: its text (empty when nothing was read in its place) and the
// least confidence of its glyphs (0-100).
struct PlaceReading {
  QString text;
  double leastConfidence = 0;
};

// For each of `blocks` that read as nothing or too unsurely to be kept (below `lostBelow`, 0-100),
// what it reads beside others when that holds (nothing otherwise): a short line among the others of
// its column (shortLineColumns), read as one row, when it reads as digits, each glyph one digit and
// sure, no glyph read as one digit where the same pixels in the column read as another; or else
// beside the line read surely nearest before it in its row (or after it, a few letters away at
// most), when that one reads there as it did alone (in a long line, a character may differ), each
// glyph of this one is read sure, and there is a character for each; a line alone on its row, beside
// the line read surely nearest above or below it, on the same terms, each glyph then taking what
// every glyph of its pixels on the lines read surely was read as. A line of a few glyphs read
// alone, not surely, takes those readings too, where every glyph has one.
std::vector<std::optional<PlaceReading>> readLostLinesBesideOthers(const LineSymbolReader& read,
                                                                  const ScreenTextPreparation& preparation,
                                                                  const std::vector<ScreenTextPreparation::Block>& blocks,
                                                                  const std::vector<AloneReading>& alone, double lostBelow);

// The located lines of `blocks` no wider than a few glyphs, grouped by the column they stand in:
// one above the other, in letters of one height, their right or their left sides in line. Each
// group holds block indices from the top, at least two and at most a handful, so that a long
// gutter is read in pieces.
std::vector<std::vector<size_t>> shortLineColumns(const std::vector<ScreenTextPreparation::Block>& blocks);

// The pixels of lines (dark text on white, each at its own size) side by side on one row, each
// `tops[k]` rows down and `gaps[k]` columns after the one before (the first one too); `places` gets
// each line's columns in the row.
QImage sideBySide(const std::vector<const QImage*>& lines, const std::vector<int>& tops, const std::vector<int>& gaps,
                  std::vector<std::pair<int, int>>& places);

// Whether what `column`'s line `k` read among the others (`places`) can be its reading: a digit for
// each glyph its pixels show, and no glyph of it read as one character where a glyph of the same
// pixels, in it or in another line of the column, was read as another ("11" read as "14").
bool holdsInColumn(const std::vector<ScreenTextPreparation::Block>& blocks, const std::vector<size_t>& column,
                   const std::vector<PlaceReading>& places, size_t k);

}  // namespace vm::screentext
