#include "screentext/LineLetters.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace vm::screentext {

LineLetters::LineLetters(const QImage& line) : line_(line), marks_(marksOf(line)) {
  if (marks_.empty()) return;
  std::tie(inkTop_, inkBottom_) = inkRowsOf(marks_);
  // The x-height and the baseline: the top and bottom that most letter-sized marks share (a, c,
  // e, m, n, o, ...; descenders reach below the baseline). The x-height is counted among marks
  // that stop below the capitals' and ascenders' tops, which in a line like "Fill all fields"
  // outnumber the others.
  std::map<int, int> tops, bottoms;
  for (const Mark& m : marks_) {
    if (m.box.height() * 3 < inkBottom_ - inkTop_ + 1) continue;
    if (m.box.top() >= inkTop_ + 2) ++tops[m.box.top()];
    ++bottoms[m.box.bottom()];
  }
  auto most = [](const std::map<int, int>& counts, int fallback) {
    int best = 0, row = fallback;
    for (const auto& [r, n] : counts) {
      if (n > best) best = n, row = r;
    }
    return row;
  };
  xHeightTop_ = most(tops, inkTop_);
  baseline_ = most(bottoms, inkBottom_);
}

std::vector<LineLetters::Glyph> LineLetters::glyphsIn(const QRectF& box, bool letterMarksOnly) const {
  std::vector<const Mark*> inside;
  for (const Mark& m : marks_) {
    if (letterMarksOnly && isLowBar(m)) continue;
    const double centre = (m.box.left() + m.box.right() + 1) / 2.0;
    if (centre >= box.left() - 1 && centre <= box.right() + 1) inside.push_back(&m);
  }
  std::sort(inside.begin(), inside.end(), [](const Mark* a, const Mark* b) { return a->box.left() < b->box.left(); });
  return glyphsOfMarks(inside);
}

}  // namespace vm::screentext
