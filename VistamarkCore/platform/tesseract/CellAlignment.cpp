#include "platform/tesseract/CellAlignment.h"

#include <algorithm>
#include <cmath>

namespace vm::screentext {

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
    if (!slot.inked && !overBlank[i]) return none;
    // A low bar holds an underscore and nothing else: a letter's box that takes in the bar before
    // it ("__init" read "init", the box of its "i" from the bar's start) belongs to the next cell.
    if (slot.bar && symbols[i]->text != QLatin1String("_")) return kFarthest;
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
  return placed;
}

}  // namespace vm::screentext
