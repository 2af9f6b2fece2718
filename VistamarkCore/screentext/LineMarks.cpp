/*
 * Finds the connected groups of ink in a line image and answers questions about their shapes.
 * marksOf floods the image once, and the box and pixel list it gives each mark are what the row,
 * symmetry, shape and glyph functions work on. The remaining functions scan grey rows directly.
 * glyphsOfMarks stores pointers to the caller's marks, so these must stay in place as long as the
 * glyphs are used.
 */
#include "screentext/LineMarks.h"
#include "screentext/ScreenPixels.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <utility>

namespace vm::screentext {

std::pair<int, int> inkRowsOf(const std::vector<Mark>& marks) {
  // Without marks these values come back unchanged, top above bottom, and a height computed from
  // them would overflow.
  int top = INT_MAX, bottom = INT_MIN;
  for (const Mark& m : marks) {
    top = std::min(top, m.box.top());
    bottom = std::max(bottom, m.box.bottom());
  }
  return {top, bottom};
}

std::pair<int, int> inkSpanOf(const QImage& line, int y, int left, int right, int darkerThan) {
  const GreyRow row = greyRow(line, y);
  int first = -1, last = -1;
  for (int x = left; x <= right; ++x) {
    if (row[x] < darkerThan) {
      // Blanks between do not end the span: ink at columns 3 and 9 alone gives {3, 9}.
      if (first < 0) first = x;
      last = x;
    }
  }
  return {first, last};
}

std::vector<std::pair<int, int>> inkRunsOf(const QImage& line, int y, int left, int right, int ink) {
  std::vector<std::pair<int, int>> runs;
  const GreyRow row = greyRow(line, y);
  for (int x = left; x <= right; ++x) {
    if (row[x] >= ink) continue;
    // Ink at columns 2, 3 and 5 gives {2, 3} and {5, 5}.
    if (!runs.empty() && runs.back().second == x - 1) {
      runs.back().second = x;
    } else {
      runs.push_back({x, x});
    }
  }
  return runs;
}

bool faintInkIn(const QImage& line, const QRect& r) {
  if (r.isEmpty()) return false;  // no rows or columns (intersecting would turn it over)
  // A rectangle wholly outside the line becomes null here, with its bottom above its top, so the
  // loop is skipped.
  const QRect in = r & line.rect();
  for (int y = in.top(); y <= in.bottom(); ++y) {
    const GreyRow row = greyRow(line, y);
    if (std::ranges::any_of(row.span(in.left(), in.right() + 1), [](uchar v) { return v < kFaintInk; })) return true;
  }
  return false;
}

std::vector<Mark> marksOf(const QImage& line) {
  const int w = line.width(), h = line.height();
  std::vector<uint8_t> seen(size_t(w) * h, 0);
  auto ink = [&](int x, int y) { return greyAt(line, x, y) < kInk; };
  std::vector<Mark> marks;
  std::vector<QPoint> stack;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (seen[size_t(y) * w + x] || !ink(x, y)) continue;
      Mark mark;
      seen[size_t(y) * w + x] = 1;
      stack.push_back({x, y});
      while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        mark.pixels.push_back(p);
        mark.box |= QRect(p, QSize(1, 1));
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = p.x() + dx, ny = p.y() + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny) * w + nx] || !ink(nx, ny)) continue;
            // Set on pushing, not on popping, so a pixel with several ink neighbours enters the
            // mark once; sameShape relies on pixel lists without duplicates.
            seen[size_t(ny) * w + nx] = 1;
            stack.push_back({nx, ny});
          }
        }
      }
      marks.push_back(std::move(mark));
    }
  }
  return marks;
}

bool mirrorSymmetric(const Mark& mark) {
  std::set<std::pair<int, int>> at;
  for (const QPoint& p : mark.pixels) at.insert({p.x(), p.y()});
  // Twice the centre column, which keeps even widths in whole numbers: for columns 4 to 7 it is
  // 11, pairing 4 with 7 and 5 with 6.
  const int axis = mark.box.left() + mark.box.right();
  return std::all_of(mark.pixels.begin(), mark.pixels.end(),
                     [&](const QPoint& p) { return at.count({axis - p.x(), p.y()}) > 0; });
}

bool sameShape(const Mark& a, const Mark& b) {
  // With equal counts of distinct pixels, finding each of b's in a proves the sets equal.
  if (a.box.size() != b.box.size() || a.pixels.size() != b.pixels.size()) return false;
  std::set<std::pair<int, int>> at;
  for (const QPoint& p : a.pixels) at.insert({p.x() - a.box.left(), p.y() - a.box.top()});
  return std::all_of(b.pixels.begin(), b.pixels.end(), [&](const QPoint& p) {
    return at.count({p.x() - b.box.left(), p.y() - b.box.top()}) > 0;
  });
}

std::vector<Glyph> glyphsOfMarks(const std::vector<const Mark*>& marks) {
  std::vector<Glyph> glyphs;
  for (const Mark* m : marks) {
    if (!glyphs.empty()) {
      // Only the latest glyph is compared, hence the need for left-to-right order.
      Glyph& last = glyphs.back();
      // Zero or negative when the boxes share no column. Columns 0-5 and 5-8 share one, too few
      // for the narrower width of 4, so they stay apart.
      const int overlap = std::min(last.box.right(), m->box.right()) - std::max(last.box.left(), m->box.left()) + 1;
      if (overlap * 2 >= std::min(last.box.width(), m->box.width())) {
        last.box |= m->box;
        last.marks.push_back(m);
        continue;
      }
    }
    glyphs.push_back({m->box, {m}});
  }
  return glyphs;
}

}  // namespace vm::screentext
