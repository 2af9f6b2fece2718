#include "screentext/CellAlignment.h"

#include <algorithm>
#include <cmath>

namespace vm::screentext {
namespace {

// The recognizer's boxes may drift by a whole cell along a run of glyphs, so that the alignment
// nearest them puts two signs in one cell and leaves an inked cell a few cells on without one
// ("Parser()" with the boxes of "ar" squeezed into the "a"'s cell and the ")" in the "("'s). When
// every cell between the two holds one sign and ink, the signs between move a cell towards the
// empty one: one sign to a glyph, in the order read. An underscore's bar left unread stays empty.
void spreadOverEmptyCells(std::vector<int>& placed, const std::vector<CellSlot>& lineCells) {
  const int first = lineCells.front().cell, m = int(lineCells.size());
  std::vector<int> count(size_t(m), 0);
  for (const int cell : placed) ++count[size_t(cell - first)];
  auto fillable = [&](int c) { return lineCells[size_t(c)].inked && !lineCells[size_t(c)].bar && count[size_t(c)] == 0; };
  for (int x = 0; x < m; ++x) {
    if (count[size_t(x)] < 2) continue;
    for (const int step : {1, -1}) {
      int c = x + step;
      while (c >= 0 && c < m && lineCells[size_t(c)].inked && count[size_t(c)] == 1) c += step;
      if (c < 0 || c >= m || !fillable(c)) continue;
      // The last sign of cell x and those after it up to cell c (or, leftwards, the first and those
      // before), judged by where they stood before any moved.
      const std::vector<int> before = placed;
      for (size_t i = 0; i < placed.size(); ++i) {
        const int at = before[i] - first;
        const bool between = step > 0 ? at > x && at < c : at < x && at > c;
        const bool outer = at == x && (step > 0 ? i + 1 == before.size() || before[i + 1] - first != x
                                                : i == 0 || before[i - 1] - first != x);
        if (between || outer) placed[i] += step;
      }
      --count[size_t(x)];
      count[size_t(c)] = 1;
      break;
    }
  }
}

}  // namespace

std::vector<int> alignToCells(const std::vector<const ScreenTextCorrection::Symbol*>& symbols,
                              const std::vector<bool>& overBlank, const std::vector<CellSlot>& lineCells,
                              double pitch) {
  // Costs, with each symbol's distance from its cell's middle in pitches (at most kFarthest). An
  // inked cell left without a symbol costs kEmptyCell; a second symbol in a cell kSecondSymbol; a
  // symbol in a cell without ink kBlankCell, less than
  // leaving its neighbour's glyph unread or doubling it up; only a symbol whose box holds no ink
  // goes there.
  constexpr double kEmptyCell = 2.0, kSecondSymbol = 1.5, kBlankCell = 1.0, kFarthest = 3.0;
  const size_t n = symbols.size(), m = lineCells.size();
  if (n == 0 || m == 0) return {};
  const double none = 1e9;  // not allowed
  auto place = [&](size_t i, size_t c) {
    const CellSlot& slot = lineCells[c];
    if (!slot.inked && !overBlank[i] && !slot.pale) return none;
    // A low bar holds an underscore and nothing else: a letter's box that takes in the bar before
    // it ("__init" read "init", the box of its "i" from the bar's start) belongs to the next cell.
    if (slot.bar && symbols[i]->text != QLatin1String("_")) return kFarthest;
    // Nor does a dot hold a letter or a digit ("README.md" with the box of its last "E" over the ".").
    if (slot.dot && !symbols[i]->text.isEmpty() && symbols[i]->text.front().isLetterOrNumber()) return kFarthest;
    // A box wider than a cell says only that the sign lies somewhere in it.
    const QRectF& box = symbols[i]->box;
    const double slack = std::max(0.0, (box.width() - pitch) / 2);
    const double distance = std::min(kFarthest, std::max(0.0, std::abs(box.center().x() - slot.middle) - slack) / pitch);
    return distance + (slot.inked ? 0 : kBlankCell);
  };
  auto skipped = [&](size_t c) { return lineCells[c].inked ? kEmptyCell : 0.0; };
  // cost[i][c]: symbols 0..i placed, symbol i in cell c. from[i][c]: the cell of symbol i - 1.
  std::vector<std::vector<double>> cost(n, std::vector<double>(m, none));
  std::vector<std::vector<int>> from(n, std::vector<int>(m, -1));
  double before = 0;  // the cost of the cells before c left without a symbol
  for (size_t c = 0; c < m; ++c) {
    if (const double p = place(0, c); p < none) cost[0][c] = before + p;
    before += skipped(c);
  }
  for (size_t i = 1; i < n; ++i) {
    double best = none;  // the least of cost[i - 1][k] and the cells between k and c left empty, over k < c
    int bestFrom = -1;
    for (size_t c = 0; c < m; ++c) {
      if (c > 0) {
        if (best < none) best += skipped(c - 1);
        if (cost[i - 1][c - 1] < best) best = cost[i - 1][c - 1], bestFrom = int(c - 1);
      }
      const double p = place(i, c);
      if (p >= none) continue;
      const double same = cost[i - 1][c] < none ? cost[i - 1][c] + kSecondSymbol : none;
      if (best <= same && best < none) {
        cost[i][c] = best + p, from[i][c] = bestFrom;
      } else if (same < none) {
        cost[i][c] = same + p, from[i][c] = int(c);
      }
    }
  }
  std::vector<double> after(m, 0);  // the cost of the cells after c left without a symbol
  for (size_t c = m - 1; c-- > 0;) after[c] = after[c + 1] + skipped(c + 1);
  size_t last = 0;
  for (size_t c = 0; c < m; ++c) {
    if (cost[n - 1][c] + after[c] < cost[n - 1][last] + after[last]) last = c;
  }
  if (cost[n - 1][last] >= none) return {};
  std::vector<int> placed(n);
  int c = int(last);
  for (size_t i = n; i-- > 0;) {
    placed[i] = lineCells[size_t(c)].cell;
    c = from[i][size_t(c)];
  }
  spreadOverEmptyCells(placed, lineCells);
  return placed;
}

}  // namespace vm::screentext
