#include "screentext/StrokeShapes.h"

#include "screentext/GlyphStem.h"
#include "screentext/LineMarks.h"
#include "screentext/ScreenPixels.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vm::screentext {

bool caretShaped(const QImage& line, const QRect& box, int xHeightTop, int baseline) {
  if (baseline < 0 || xHeightTop < 0 || box.width() < 3 || box.height() < 3 || box.height() > 2 * box.width() ||
      box.bottom() >= xHeightTop + (baseline - xHeightTop) / 2 || !line.rect().contains(box)) {
    return false;
  }
  // Row by row from the top: one short run at the peak, then two whose outer sides and the ground
  // between them only widen, down to the bottom row.
  int legRows = 0, outerLeft = 0, outerRight = 0, gap = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const auto runs = inkRunsOf(line, y, box.left(), box.right());
    if (runs.size() == 1 && legRows == 0) {
      if (runs[0].second - runs[0].first + 1 > 3) return false;
      outerLeft = runs[0].first, outerRight = runs[0].second;
      continue;
    }
    if (runs.size() != 2) return false;
    const int between = runs[1].first - runs[0].second - 1;
    if (runs[0].first > outerLeft || runs[1].second < outerRight || between < gap) return false;
    outerLeft = runs[0].first, outerRight = runs[1].second, gap = between;
    ++legRows;
  }
  return legRows >= 2 && gap >= 2 && legRows * 2 >= box.height();
}

bool serifedCapitalI(const QImage& line, const QRect& box, int baseline) {
  if (baseline < 0 || box.height() < 7 || box.width() < 3 || std::abs(box.bottom() - baseline) > 1 ||
      !line.rect().contains(box)) {
    return false;
  }
  auto ink = [&](int x, int y) { return greyAt(line, x, y) < kInk; };
  const auto stem = glyphStemOf(box, ink);
  if (!stem || stem->right - stem->left > 1) return false;
  // Nothing beside the stem between its bars.
  for (int y = box.top() + 2; y <= box.bottom() - 2; ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      if (ink(x, y) && (x < stem->left - 1 || x > stem->right + 1)) return false;
    }
  }
  // A bar a row or two thick: its widest row of the two, reaching out alike on both sides.
  auto evenBar = [&](int y, int next) {
    int reachLeft = 0, reachRight = 0;
    for (const int row : {y, next}) {
      const auto runs = inkRunsOf(line, row, box.left(), box.right());
      if (runs.size() != 1 || runs[0].first > stem->left || runs[0].second < stem->right) continue;
      reachLeft = std::max(reachLeft, stem->left - runs[0].first);
      reachRight = std::max(reachRight, runs[0].second - stem->right);
    }
    return reachLeft >= 1 && reachRight >= 1 && std::abs(reachLeft - reachRight) <= 1;
  };
  return evenBar(box.top(), box.top() + 1) && evenBar(box.bottom(), box.bottom() - 1);
}

bool flatTildeShaped(const QImage& line, const QRect& box, int baseline) {
  if (baseline < 0 || box.height() > 2 || box.width() < 3 || box.top() < 2 || box.bottom() + 2 >= baseline ||
      box.left() < 1 || box.right() + 1 >= line.width()) {
    return false;
  }
  // The faint ink of a row beside the bar, a column out on both sides: its first and last column.
  auto faintSpan = [&](int y) { return inkSpanOf(line, y, box.left() - 1, box.right() + 1, kFaintInk); };
  const auto above = faintSpan(box.top() - 1), below = faintSpan(box.bottom() + 1);
  const double middle = (box.left() + box.right()) / 2.0;
  if (above.first < 0 || below.first < 0 || above.second >= middle || below.first <= middle) return false;
  // Nothing else: no faint ink on the row over the wave's crest, nor down to the baseline under
  // its trough.
  if (faintSpan(box.top() - 2).first >= 0) return false;
  for (int y = box.bottom() + 2; y <= baseline; ++y) {
    if (faintSpan(y).first >= 0) return false;
  }
  return true;
}

bool touchingTicks(const QImage& line, const QRect& box) {
  constexpr int kDark = 80;
  if (box.width() != 2 || box.height() < 2 || !line.rect().contains(box)) return false;
  int darkRows = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    darkRows += greyAt(line, box.left(), y) < kDark && greyAt(line, box.right(), y) < kDark;
  }
  if (darkRows + 1 < box.height()) return false;
  const QRect around = box.adjusted(-1, -1, 1, 1).intersected(line.rect());
  for (int y = around.top(); y <= around.bottom(); ++y) {
    for (int x = around.left(); x <= around.right(); ++x) {
      const int grey = greyAt(line, x, y);
      if (!box.contains(x, y) && grey >= kInk && grey < kFaintInk) return true;
    }
  }
  return false;
}

}  // namespace vm::screentext
