/*
 * Judges the ink of a single character cell, held row by row as y * width + x with higher values
 * darker, for outlines that tell one sign from others like it. A caller takes a box from boxOf and
 * hands it with the same cell to the tests that need one; dollarShaped and tildeInk measure the
 * cell themselves. Pixels are indexed without bounds checks, so a box has to lie inside its cell.
 * Nothing is kept between calls. Solid strokes are measured at kBoxInk, while faint stubs, arcs
 * and remnants have lower thresholds of their own.
 */
#include "screentext/CellShapes.h"

#include "screentext/GlyphStem.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vm::screentext {
namespace {

// The first and last column from `left` to `right` of row `y` of `cell` with at least `atLeast`
// ink (-1 when none).
std::pair<int, int> inkSpanOf(const CellInk& cell, int y, int left, int right, int atLeast) {
  // Gaps inside the span are ignored: ink in columns 1 and 6 alone gives {1, 6}, so two separate
  // strokes measure as wide as one bar.
  int first = -1, last = -1;
  for (int x = left; x <= right; ++x) {
    if (cell.ink[size_t(y * cell.width + x)] < atLeast) continue;
    if (first < 0) first = x;
    last = x;
  }
  return {first, last};
}

}  // namespace

QRect boxOf(const CellInk& cell) {
  QRect box;
  for (int y = 0; y < cell.rows; ++y) {
    for (int x = 0; x < cell.width; ++x) {
      if (cell.ink[size_t(y * cell.width + x)] >= kBoxInk) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

int middleInk(const CellInk& cell, const QRect& box) {
  int most = 0;
  // Thirds are cut by whole-number division: a box 8 wide and 10 high at the origin is searched in
  // columns 2 to 5 and rows 3 to 6. An empty box yields 0.
  for (int y = box.top() + box.height() / 3; y <= box.bottom() - box.height() / 3; ++y) {
    for (int x = box.left() + box.width() / 3; x <= box.right() - box.width() / 3; ++x) {
      most = std::max(most, int(cell.ink[size_t(y * cell.width + x)]));
    }
  }
  return most;
}

std::optional<StemArms> stemArms(const CellInk& cell, const QRect& box) {
  auto inked = [&](int x, int y) { return cell.ink[size_t(y * cell.width + x)] >= kBoxInk; };
  const auto stem = glyphStemOf(box, inked);
  if (!stem || box.height() < 7) return std::nullopt;
  const int stemLeft = stem->left, stemRight = stem->right;
  StemArms arms;
  // With seven rows or more, the top pair and the bottom pair cannot overlap, so an arm in the
  // glyph's middle counts for neither.
  for (const int y : {box.top(), box.top() + 1, box.bottom() - 1, box.bottom()}) {
    const bool top = y <= box.top() + 1;
    for (int x = box.left(); x <= box.right(); ++x) {
      if (!inked(x, y)) continue;
      (top ? arms.topLeft : arms.footLeft) |= x < stemLeft;
      (top ? arms.topRight : arms.footRight) |= x > stemRight;
    }
  }
  return arms;
}

bool closedAtTop(const CellInk& cell, const QRect& box, bool across) {
  constexpr int kFaintArc = 24;
  if (box.width() < 5 || box.height() < 5) return false;
  auto reachesIn = [&](int x) {
    auto at = [&](int y) { return int(cell.ink[size_t(y * cell.width + x)]); };
    // The contrast is relative, so a pale arc still counts: 60 over 20 and 30 passes by 30, but 60
    // over 20 and 40 fails.
    return at(box.top()) - std::max(at(box.top() + 1), at(box.top() + 2)) >= kFaintArc;
  };
  // Two columns are skipped at each side because the side strokes run on downwards there. A box
  // five wide leaves a single column to test.
  for (int x = box.left() + 2; x <= box.right() - 2; ++x) {
    const bool side = x == box.left() + 2 || x == box.right() - 2;
    if ((side || across) && !reachesIn(x)) return false;
  }
  return true;
}

bool serifedTop(const CellInk& cell, const QRect& box) {
  if (box.height() < 3) return false;
  auto span = [&](int y) { return inkSpanOf(cell, y, box.left(), box.right(), kBoxInk); };
  const auto [first, last] = span(box.top());
  if (first < 0) return false;
  for (const int y : {box.top() + 1, box.top() + 2}) {
    const auto [under, underLast] = span(y);
    if (under < 0 || under <= first || underLast >= last) return false;
  }
  return true;
}

bool dollarShaped(const CellInk& cell) {
  constexpr int kStroke = 64;  // a stroke's antialiased stub is faint
  auto inked = [&](int y) { return inkSpanOf(cell, y, 0, cell.width - 1, kStroke); };
  int top = -1, bottom = -1;
  for (int y = 0; y < cell.rows; ++y) {
    if (inked(y).first < 0) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  // At least seven rows, which also keeps the rows probed next to each stub within the inked
  // range.
  if (top < 0 || bottom - top < 6) return false;
  // At most two pixels (or a quarter of the cell) wide, about the cell's middle.
  auto middleStub = [&](int y) {
    const auto [first, last] = inked(y);
    // The sum is twice the stub's offset from the middle: in a cell 8 wide, columns 3-4 give 0 and
    // 4-5 give 2, both accepted, while 5-6 give 4.
    return last - first + 1 <= std::max(2, cell.width / 4) && std::abs(first + last + 1 - cell.width) <= 2;
  };
  // The stub and then the letter's wide arc, at both ends.
  auto wide = [&](int y) {
    const auto [first, last] = inked(y);
    return first >= 0 && (last - first + 1) * 2 >= cell.width;
  };
  return middleStub(top) && middleStub(bottom) && (wide(top + 1) || wide(top + 2)) && (wide(bottom - 1) || wide(bottom - 2));
}

bool atSignInk(const QString& sign, bool readAsAt, const CellInk& ink, const QRect& box, const FontRows& rows) {
  static const QString smallRound = QStringLiteral("aceo"), capitalRound = QStringLiteral("CGOQ");
  if (sign.size() != 1 || !rows.known() || box.bottom() <= CellInk::baselineRowFor(ink.width) || box.top() >= rows.xHeightTop) {
    return false;
  }
  if (smallRound.contains(sign[0])) return middleInk(ink, box) >= kMarkInk;
  // The middle is not measured for capitals, so the shape alone is not enough and the second
  // reading decides.
  return capitalRound.contains(sign[0]) && readAsAt;
}

bool tildeInk(const CellInk& cell, const FontRows& rows) {
  constexpr int kEmpty = 30;  // below a glyph's faintest antialiased edge
  const QRect box = boxOf(cell);
  const int baseline = CellInk::baselineRowFor(cell.width), band = baseline - rows.xHeightTop + 1;
  // Half the band is rounded up: a band of 7 rows allows a wave 4 rows tall. Its lowest row must
  // also leave at least one row free above the baseline.
  if (!rows.known() || box.isEmpty() || box.height() < 2 || box.height() * 2 > band + 1 || box.top() <= rows.capitalTop ||
      box.bottom() >= baseline - 1 || box.width() * 2 < cell.width) {
    return false;
  }
  // The whole cell's width is searched, since a pale letter may have only its top dark enough for
  // the box.
  for (int y = box.bottom() + 1; y <= baseline; ++y) {
    for (int x = 0; x < cell.width; ++x) {
      if (cell.ink[size_t(y * cell.width + x)] >= kEmpty) return false;
    }
  }
  // Columns with no solid ink add no entry, so a wave broken by a gap is judged as if its pieces
  // touched.
  std::vector<int> tops;  // each inked column's top row
  for (int x = box.left(); x <= box.right(); ++x) {
    for (int y = box.top(); y <= box.bottom(); ++y) {
      if (cell.ink[size_t(y * cell.width + x)] >= kBoxInk) {
        tops.push_back(y);
        break;
      }
    }
  }
  // Smaller rows are higher: tops 2, 3, 3, 2 dip and pass, while a flat 2, 2, 2 or a peak 4, 3, 2,
  // 3, 4 has no column with higher ones on both sides.
  for (size_t j = 1; j + 1 < tops.size(); ++j) {
    const bool higherLeft = std::any_of(tops.begin(), tops.begin() + long(j), [&](int t) { return t < tops[j]; });
    const bool higherRight = std::any_of(tops.begin() + long(j) + 1, tops.end(), [&](int t) { return t < tops[j]; });
    if (higherLeft && higherRight) return true;
  }
  return false;
}

}  // namespace vm::screentext
