#include "screentext/TableRows.h"

#include "screentext/CorrectionRules.h"
#include "screentext/LetterRows.h"
#include "screentext/LineBackground.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace vm::screentext {
namespace {

// Cells of one column line up within this many pixels (their ink, not their frames).
constexpr int kColumnSlack = 2;

bool oneColumn(const QRect& a, const QRect& b) {
  return std::abs(a.left() - b.left()) <= kColumnSlack || std::abs(a.right() - b.right()) <= kColumnSlack ||
         std::abs((a.left() + a.right()) - (b.left() + b.right())) <= 2 * kColumnSlack;
}

bool oneSize(const LetterRows& a, const LetterRows& b) {
  const int low = std::min(a.height(), b.height()), high = std::max(a.height(), b.height());
  return low > 0 && high * 10 <= low * 14;
}

// Boxes over the same rows: glyphs of one size on one line, whatever their rows of most ink (a
// "7" has its most on its top bar).
bool oneBand(const QRect& a, const QRect& b) {
  return std::abs(a.top() - b.top()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
}

}  // namespace

QRect ruleRowsOf(const QRect& row) { return row.adjusted(0, -kRuleOverhang, 0, kRuleOverhang); }

bool ruleAt(const Pixels& px, int x, const QRect& rows, QRgb ground) {
  if (x < 0 || x >= px.width() || rows.top() < 0 || rows.bottom() >= px.height()) return false;
  for (int y = rows.top(); y <= rows.bottom(); ++y) {
    if (channelDistance(px.at(x, y), ground) <= kRuleContrast) return false;
  }
  return true;
}

namespace {

// The first column between `a` and `b` where a grid's rule runs from above their letters to below
// them (the sides of the cells a bordered table or a spreadsheet draws); none where the gap holds
// no such rule, or holds anything but rules and `ground` (two windows side by side, their frames
// and the desktop between them).
std::optional<int> ruleBetween(const Pixels& px, const QRect& a, const QRect& b, QRgb ground) {
  const QRect rows = ruleRowsOf(a | b);
  std::vector<uint8_t> rule(size_t(std::max(0, b.left() - a.right() - 1)), 0);
  std::optional<int> first;
  for (int x = a.right() + 1; x < b.left(); ++x) {
    rule[size_t(x - a.right() - 1)] = ruleAt(px, x, rows, ground);
    if (!first && rule[size_t(x - a.right() - 1)]) first = x;
  }
  if (!first) return std::nullopt;  // the gap between most glyphs and words: no need to look further
  for (int x = a.right() + 1; x < b.left(); ++x) {
    if (rule[size_t(x - a.right() - 1)]) continue;
    const std::optional<QRgb> column = columnGround(px, x, a | b);
    if (!column || channelDistance(*column, ground) > kFlatContrast) return std::nullopt;
  }
  return first;
}

// Whether a grid's rule stands between line `i` and the one before it, and at the same place
// between two lines of another row.
bool ruledColumns(const Pixels& px, const std::vector<TextLine>& lines, const std::vector<int>& rowOf, size_t i,
                  const std::vector<QRgb>& grounds) {
  if (channelDistance(grounds[i - 1], grounds[i]) > kFlatContrast) return false;
  const std::optional<int> x = ruleBetween(px, lines[i - 1].box, lines[i].box, grounds[i - 1]);
  if (!x) return false;
  for (size_t j = 1; j < lines.size(); ++j) {
    if (rowOf[j] != rowOf[j - 1] || rowOf[j] == rowOf[i]) continue;
    const QRect& c = lines[j - 1].box;
    const QRect& d = lines[j].box;
    if (c.right() > *x || d.left() < *x) continue;
    for (int dx = -1; dx <= 1; ++dx) {
      if (ruleAt(px, *x + dx, ruleRowsOf(c | d), grounds[j - 1])) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<TextLine> withGridCellsApart(const Pixels& px, std::vector<TextLine> lines) {
  std::vector<TextLine> cut;
  cut.reserve(lines.size());
  for (TextLine& line : lines) {
    if (line.parts.size() < 2 || !line.bullet.isNull() || !line.branch.isEmpty()) {
      cut.push_back(std::move(line));
      continue;
    }
    std::vector<QRect> parts = line.parts;
    std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    const QRgb ground = backgroundOf(px, line.box);
    std::vector<std::vector<QRect>> cells{{parts.front()}};
    QRect cell = parts.front();
    for (size_t k = 1; k < parts.size(); ++k) {
      if (parts[k].left() > cell.right() + 1 && ruleBetween(px, cell, parts[k], ground)) {
        cells.emplace_back();
        cell = QRect();
      }
      cells.back().push_back(parts[k]);
      cell |= parts[k];
    }
    if (cells.size() == 1) {
      cut.push_back(std::move(line));
      continue;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
      TextLine piece;
      if (i == 0) {
        piece = line;  // the first cell keeps what the line was found to be
        piece.parts.clear();
        piece.box = QRect();
        piece.onlyBars = true;
      }
      for (const QRect& part : cells[i]) piece.add(part);
      piece.continuesRow = piece.continuesRow || i > 0;
      cut.push_back(std::move(piece));
    }
  }
  return cut;
}

void markTableRows(const Pixels& px, std::vector<TextLine>& lines) {
  if (lines.size() < 4) return;
  std::vector<QRgb> grounds;
  std::vector<LetterRows> letters;
  grounds.reserve(lines.size());
  letters.reserve(lines.size());
  for (const TextLine& line : lines) {
    grounds.push_back(backgroundOf(px, line.box));
    letters.push_back(letterRowsOf(px, line, grounds.back()));
  }
  // The rows of the picture: lines one after the other on one baseline, from the left.
  // (A digit's thin foot, "4" or "7", stands below what its rows call a baseline: their tops tell.)
  // A cell of one glyph is told by its box too: a "4"'s rows take its crossbar for a baseline.
  auto glyphOnRow = [&](size_t glyph, size_t other) {
    const QRect& g = lines[glyph].box;
    return g.width() <= g.height() && std::abs(g.top() - letters[other].top) <= 1 &&
           std::abs(g.bottom() - letters[other].baseline) <= 1;
  };
  auto oneRow = [&](size_t a, size_t b) {
    return oneBand(lines[a].box, lines[b].box) ||
           ((std::abs(letters[a].baseline - letters[b].baseline) <= 1 || std::abs(letters[a].top - letters[b].top) <= 1) &&
            oneSize(letters[a], letters[b])) ||
           glyphOnRow(a, b) || glyphOnRow(b, a);
  };
  // A cell of one narrow glyph (a "1") has no letter rows to go by: the row's first cell tells too.
  std::vector<int> rowOf(lines.size(), 0);
  size_t rowStart = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const bool sameRow = lines[i].box.left() > lines[i - 1].box.right() && (oneRow(i, i - 1) || oneRow(i, rowStart));
    rowOf[i] = sameRow ? rowOf[i - 1] : rowOf[i - 1] + 1;
    if (!sameRow) rowStart = i;
  }
  std::vector<int> cellsOfRow(size_t(rowOf.back()) + 1, 0);
  for (const int row : rowOf) ++cellsOfRow[size_t(row)];
  auto alike = [&](size_t a, size_t b) {
    return oneSize(letters[a], letters[b]) || std::abs(lines[a].box.height() - lines[b].box.height()) <= 1;
  };
  for (size_t i = 1; i < lines.size(); ++i) {
    if (rowOf[i] != rowOf[i - 1] || lines[i].continuesRow || lines[i - 1].gutterNumber) continue;
    const QRect a = lines[i - 1].box, b = lines[i].box;
    // A row of two cells is a table's (a tree view's name and size) only where the second column
    // is aligned at its right, as numbers are, on one ground: an editor's line number and its
    // code, aligned at their left or on a gutter of their own, stay apart. A row header on its
    // own ground before several cells is a table's.
    const bool twoCells = cellsOfRow[size_t(rowOf[i])] < 3;
    if (twoCells && channelDistance(grounds[i - 1], grounds[i]) > kFlatContrast) continue;
    bool raggedLeft = false;  // some cell of the second column starts elsewhere: it is aligned at its right
    // Another row with a line in each of the two columns, in letters of their size; or two more
    // rows with a line in the second column after some other (a tree view's sizes, after names
    // indented by their depth).
    bool columns = false;
    int laterCells = 0;
    for (size_t j = 0; j < lines.size() && !columns; ++j) {
      if (rowOf[j] == rowOf[i]) continue;
      const QRect& other = lines[j].box;
      if (j > 0 && rowOf[j - 1] == rowOf[j] && alike(j, i) &&
          (twoCells ? std::abs(other.right() - b.right()) <= kColumnSlack : oneColumn(other, b))) {
        ++laterCells;
        raggedLeft = raggedLeft || std::abs(other.left() - b.left()) > kColumnSlack;
      }
      if (twoCells || !oneColumn(lines[j].box, a) || !alike(j, i - 1)) continue;
      for (size_t k = j + 1; k < lines.size() && rowOf[k] == rowOf[j] && !columns; ++k) {
        columns = oneColumn(lines[k].box, b) && alike(k, i);
      }
    }
    // A grid's rule between the two, and at the same place between two cells of another row: the
    // cells' frames say what their alignment may not (a header centred over cells aligned at their
    // left; cells that earlier steps already joined into one line).
    if (!columns && CorrectionRules::on(CorrectionRule::GridRows)) columns = ruledColumns(px, lines, rowOf, i, grounds);
    lines[i].continuesRow = columns || (laterCells >= 2 && (!twoCells || raggedLeft));
  }
}

}  // namespace vm::screentext

