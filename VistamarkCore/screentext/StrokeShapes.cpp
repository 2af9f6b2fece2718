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
  return baseline >= 0 && xHeightTop >= 0 && box.bottom() <= xHeightTop + (baseline - xHeightTop) / 2 &&
         peakShaped(line, box);
}

bool peakShaped(const QImage& line, const QRect& box) {
  if (box.width() < 3 || box.height() < 3 || box.height() > 2 * box.width() || !line.rect().contains(box)) {
    return false;
  }
  // Row by row from the top: one short run at the peak, then two whose outer sides and the ground
  // between them only widen, down to the bottom row.
  int legRows = 0, outerLeft = 0, outerRight = 0, gap = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    auto runs = inkRunsOf(line, y, box.left(), box.right());
    if (runs.size() == 1 && legRows == 0) {
      // The peak's top rows (two at 13 px) are a run narrower than half the glyph.
      if (runs[0].second - runs[0].first + 1 <= std::max(3, box.width() / 2)) {
        outerLeft = runs[0].first, outerRight = runs[0].second;
        continue;
      }
      // Where the legs part, the grey of their inner edges may close the ground between them:
      // their darker pixels tell (Fantasque Sans Mono's caret at 16 px).
      runs = inkRunsOf(line, y, box.left(), box.right(), kInk / 2);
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

std::vector<QRect> groundHoles(const QImage& line, const QRect& box, int wall) {
  const QRect b = box.intersected(line.rect());
  if (b.width() < 3 || b.height() < 3) return {};
  const int w = b.width(), h = b.height();
  // 0: ink, 1: ground not reached yet, 2: ground reached.
  std::vector<char> state(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) state[size_t(y) * size_t(w) + size_t(x)] = greyAt(line, b.left() + x, b.top() + y) >= wall;
  }
  // Floods the ground reached from `start`, returning the box it covers.
  auto flood = [&](int start) {
    QRect covered;
    std::vector<int> todo{start};
    state[size_t(start)] = 2;
    while (!todo.empty()) {
      const int i = todo.back();
      todo.pop_back();
      const int x = i % w, y = i / w;
      covered |= QRect(b.left() + x, b.top() + y, 1, 1);
      for (const auto& [dx, dy] : {std::pair(1, 0), std::pair(-1, 0), std::pair(0, 1), std::pair(0, -1)}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const int n = ny * w + nx;
        if (state[size_t(n)] == 1) state[size_t(n)] = 2, todo.push_back(n);
      }
    }
    return covered;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) && state[size_t(y * w + x)] == 1) flood(y * w + x);
    }
  }
  std::vector<QRect> holes;
  for (int i = 0; i < w * h; ++i) {
    if (state[size_t(i)] == 1) holes.push_back(flood(i));
  }
  return holes;
}

bool slashedZeroHoles(const std::vector<QRect>& holes) {
  if (holes.size() != 2) return false;
  const QRect &a = holes[0], &b = holes[1];
  if (a.contains(b) || b.contains(a)) return false;
  const QRect& upper = a.center().y() <= b.center().y() ? a : b;
  const QRect& lower = &upper == &a ? b : a;
  const int middle = (std::min(a.top(), b.top()) + std::max(a.bottom(), b.bottom())) / 2;
  return upper.bottom() >= middle && lower.top() <= middle && upper.center().y() < lower.center().y();
}

}  // namespace vm::screentext
