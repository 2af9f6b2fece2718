#include "screentext/RowBars.h"

#include "screentext/CellGrid.h"
#include "screentext/CorrectionRules.h"
#include "screentext/LetterRows.h"
#include "screentext/LineBackground.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vm::screentext {
namespace {

int sharedRows(const QRect& a, const QRect& b) {
  return std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
}

}  // namespace

bool standsInRowsOf(const QRect& bar, const QRect& box) {
  const int h = box.height();
  return bar.top() >= box.top() - 2 && bar.bottom() <= box.bottom() + std::max(2, h / 3) && bar.height() <= 2 * h;
}

void takeBarsInCells(std::vector<TextLine>& lines, const std::vector<QRect>& bars) {
  for (const QRect& bar : bars) {
    for (TextLine& line : lines) {
      const QRect& box = line.box;
      const int h = box.height();
      if (!standsInRowsOf(bar, box)) continue;
      // Further from the line than two cells can reach (a grid's pitch stays under one and a half
      // times the line's height): no grid is sought.
      if (bar.right() < box.left() - 3 * h || bar.left() > box.right() + 3 * h) continue;
      if (std::any_of(line.parts.begin(), line.parts.end(),
                      [&](const QRect& p) { return p.left() <= bar.right() && bar.left() <= p.right(); })) {
        continue;
      }
      const std::optional<CellGrid> grid = cellGridOf(line, h);
      if (!grid || !grid->centres(bar.left() + (bar.width() - 1) / 2.0)) continue;
      // Between two glyphs; or before the first or after the last with at most one blank cell
      // between (a commit graph's "| * 0fe933e"), where a caret would stand on a cell's edge.
      const bool inside = bar.left() > box.left() && bar.right() < box.right();
      const bool atAnEnd = bar.right() < box.left() ? box.left() - bar.right() <= 2 * grid->pitch
                                                    : bar.left() > box.right() && bar.left() - box.right() <= 2 * grid->pitch;
      if (inside || (atAnEnd && CorrectionRules::on(CorrectionRule::BarsAtRowEnds))) {
        line.add(bar);
        break;
      }
    }
  }
}

std::vector<TextLine> withRowsJoinedAcrossBars(const Pixels& px, std::vector<TextLine> lines, const std::vector<QRect>& bars) {
  std::vector<TextLine> joined;
  for (TextLine& line : lines) {
    if (!joined.empty()) {
      TextLine& before = joined.back();
      const QRect a = before.box, b = line.box;
      const int h = std::max(a.height(), b.height());
      // Glyphs of one fixed-pitch grid may stand a few cells from the bar, where it stands in a
      // cell of theirs (a compiler's "3 |     int total"; a caret stands on a cell's edge). Their
      // grid is sought once, and only where some bar stands between them.
      std::optional<CellGrid> grid;
      bool gridSought = false;
      // Bars of rows one under the other touch where the font's bar fills its cell's height (a
      // compiler's gutter): one running past both sides' rows counts in those rows.
      const int rowTop = std::min(a.top(), b.top()) - 2, rowBottom = std::max(a.bottom(), b.bottom()) + std::max(2, h / 3);
      std::optional<QRect> bar;
      for (const QRect& r : bars) {
        const int gapBefore = r.left() - a.right() - 1, gapAfter = b.left() - r.right() - 1;
        if (gapBefore < 1 || gapAfter < 1) continue;
        if (!gridSought && CorrectionRules::on(CorrectionRule::BarsBetweenCells)) grid = sharedCells(before, line);
        gridSought = true;
        const bool inCells = grid && grid->centres(r.left() + (r.width() - 1) / 2.0);
        const double most = inCells ? std::max(double(h), kJoinedCells * grid->pitch) : h;
        const bool fewRows = r.height() <= 4 * h;  // a pane's divider runs on past many rows
        const QRect inRows = inCells && fewRows ? r & QRect(QPoint(r.left(), rowTop + 2), QPoint(r.right(), rowBottom)) : r;
        if (gapBefore <= most && gapAfter <= most && inRows.top() >= rowTop &&
            inRows.bottom() <= rowBottom && inRows.height() * 5 >= h * 4 && inRows.height() <= 2 * h) {
          bar = inRows;
          break;
        }
      }
      if (bar && sharedRows(a, b) > 0) {
        const QRgb ground = backgroundOf(px, a);
        // On one baseline; in one grid, the letters' tops tell too (the baseline of a line of
        // parentheses and quotes, "printf(\"%d\n\", total)", is its most ink's, not its letters').
        const LetterRows rowsBefore = letterRowsOf(px, before, ground), rowsAfter = letterRowsOf(px, line, ground);
        if (channelDistance(ground, backgroundOf(px, b)) <= kFlatContrast &&
            (std::abs(rowsBefore.baseline - rowsAfter.baseline) <= 1 || (grid && std::abs(rowsBefore.top - rowsAfter.top) <= 1))) {
          before.add(*bar);
          for (const QRect& part : line.parts) before.add(part);
          continue;
        }
      }
    }
    joined.push_back(std::move(line));
  }
  return joined;
}

}  // namespace vm::screentext
