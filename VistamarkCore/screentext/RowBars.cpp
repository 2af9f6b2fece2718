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

void takeBarsInCells(std::vector<TextLine>& lines, const std::vector<QRect>& bars) {
  for (const QRect& bar : bars) {
    for (TextLine& line : lines) {
      const QRect& box = line.box;
      const int h = box.height();
      if (bar.top() < box.top() - 2 || bar.bottom() > box.bottom() + std::max(2, h / 3) || bar.height() > 2 * h) continue;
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
      const auto bar = std::find_if(bars.begin(), bars.end(), [&](const QRect& r) {
        const int gapBefore = r.left() - a.right() - 1, gapAfter = b.left() - r.right() - 1;
        return gapBefore >= 1 && gapAfter >= 1 && gapBefore <= h && gapAfter <= h &&
               r.top() >= std::min(a.top(), b.top()) - 2 && r.bottom() <= std::max(a.bottom(), b.bottom()) + std::max(2, h / 3) &&
               r.height() * 5 >= h * 4 && r.height() <= 2 * h;
      });
      if (bar != bars.end() && sharedRows(a, b) > 0) {
        const QRgb ground = backgroundOf(px, a);
        if (channelDistance(ground, backgroundOf(px, b)) <= kFlatContrast &&
            std::abs(letterRowsOf(px, before, ground).baseline - letterRowsOf(px, line, ground).baseline) <= 1) {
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
