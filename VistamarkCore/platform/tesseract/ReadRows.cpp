#include "platform/tesseract/ReadRows.h"

#include <algorithm>
#include <optional>

namespace vm {
namespace {

// A located line whose list bullet or drawn branch was found in its pixels (and left out of what
// the recognizer read) starts with it, its box taking it in.
void withDrawnStart(std::vector<RecognizedLine>& lines, const ScreenTextPreparation::Block& block, QSize original) {
  if ((block.bullet.isNull() && block.branch.isEmpty()) || lines.empty()) return;
  RecognizedLine& first = lines.front();
  first.text = (block.bullet.isNull() ? block.branch : QStringLiteral("\u2022 ")) + first.text;
  first.boundingBox |= lineBoxOf(QRectF(block.bullet.isNull() ? block.branchBox : block.bullet), original);
}

// A located line starts with the bars standing alone before it when each stands in the middle of
// one of `cells` (its own, or those of the row it continues), as a "|" of the same font does (a
// widget's side or a caret stands anywhere).
void withBarsBefore(std::vector<RecognizedLine>& lines, const ScreenTextPreparation::Block& block,
                    const screentext::CellLine* cells, QSize original) {
  if (block.barsBefore.empty() || lines.empty() || !cells) return;
  std::vector<double> centres;
  for (const QRect& bar : block.barsBefore) centres.push_back(bar.left() + (bar.width() - 1) / 2.0);
  if (!screentext::inCellMiddles(*cells, centres)) return;
  RecognizedLine& first = lines.front();
  for (const QRect& bar : block.barsBefore) {
    first.text.prepend(QStringLiteral("| "));
    first.boundingBox |= lineBoxOf(QRectF(bar), original);
  }
}

// `cell`, the next cell of the row `line` reads, joined to it: one space between unless it is
// `tight` (set in the next cells), its box taking the cell in, as sure as their characters are on
// average (a doubtful short cell does not make a whole row doubtful).
void joinRowCell(RecognizedLine& line, const RecognizedLine& cell, bool tight) {
  const double a = double(line.text.size()), b = double(cell.text.size());
  line.confidence = float((line.confidence * a + cell.confidence * b) / std::max(1.0, a + b));
  line.text = line.text + (tight ? QString() : QStringLiteral(" ")) + cell.text;
  line.boundingBox |= cell.boundingBox;
}

}  // namespace

QRectF lineBoxOf(const QRectF& pixels, QSize image) {
  const double w = image.width(), h = image.height();
  return QRectF(pixels.x() / w, (h - pixels.bottom()) / h, pixels.width() / w, pixels.height() / h);
}

std::vector<RecognizedLine> rowsOfReadings(std::vector<std::vector<RecognizedLine>> read,
                                           const std::vector<const screentext::CellLine*>& cells,
                                           const std::vector<ScreenTextPreparation::Block>& blocks, QSize original) {
  for (size_t i = 0; i < read.size(); ++i) {
    // A cell too short for a grid of its own ("| t") stands in the grid of the row before it.
    const bool rowGoesOn = i > 0 && (blocks[i].continuesRow || blocks[i].farOnRow);
    withBarsBefore(read[i], blocks[i], cells[i] ? cells[i] : rowGoesOn ? cells[i - 1] : nullptr, original);
    withDrawnStart(read[i], blocks[i], original);
  }
  std::vector<RecognizedLine> lines;
  // The line a block continuing a row joins: the last line of the row so far, when the block
  // before read as one line (a cell that read nothing leaves the row open). A block far on the
  // row joins it where the block before read as cells of its grid.
  std::optional<size_t> row;
  for (size_t i = 0; i < read.size(); ++i) {
    const bool oneGrid = blocks[i].farOnRow && i > 0 && cells[i - 1] && cells[i] && screentext::oneCellGrid(*cells[i - 1], *cells[i]);
    if (!blocks[i].continuesRow && !oneGrid) row.reset();
    if (read[i].empty()) continue;
    size_t first = 0;
    if (row) {
      joinRowCell(lines[*row], read[i].front(), blocks[i].joinsRowTight);
      first = 1;
    }
    for (size_t k = first; k < read[i].size(); ++k) lines.push_back(std::move(read[i][k]));
    if (read[i].size() == 1) {
      if (!row) row = lines.size() - 1;
    } else {
      row.reset();
    }
  }
  return lines;
}

}  // namespace vm
