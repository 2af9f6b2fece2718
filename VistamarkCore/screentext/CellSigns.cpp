// The signs a fixed-pitch cell's ink shows whatever the recognizer read there: those whose shape
// no other sign has (an underscore, a tilde, a bracket, a colon, a dollar sign, a zero, a "c", an el,
// an "m", a caret, a capital I).
#include "screentext/ScreenTextCorrection.h"

#include "screentext/CorrectionRules.h"
#include "screentext/GlyphStem.h"
#include "screentext/LineMarks.h"
#include "screentext/ScreenPixels.h"
#include "screentext/StrokeShapes.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vm {

using namespace screentext;

namespace {

// Whether a glyph has ink in its rightmost column on a row from its middle down to above its
// bottom row (a G's side under its bar, a 6's bowl; not a "C").
bool rightSideUnderMiddle(const QImage& line, const QRect& box) {
  for (int y = (box.top() + box.bottom()) / 2; y < box.bottom(); ++y) {
    if (greyAt(line, box.right(), y) < kInk) return true;
  }
  return false;
}

// Whether a row's ink between columns `first` and `last` is darker inside than at both ends.
bool darkerMiddle(const GreyRow& row, int first, int last) {
  constexpr int kCrossing = 48;
  int darkest = 255;
  for (int x = first + 1; x < last; ++x) darkest = std::min(darkest, int(row[x]));
  return darkest + kCrossing <= std::min(row[first], row[last]);
}

}  // namespace

bool ScreenTextCorrection::underscoreShaped(const Glyph& glyph, double pitch) const {
  // A flat bar as wide as most of its cell, on or below the baseline (underscores side by side
  // may leave a pixel between them).
  const QRect& b = glyph.box;
  size_t pixels = 0;
  for (const Mark* m : glyph.marks) pixels += m->pixels.size();
  return !glyph.marks.empty() && baseline_ >= 0 && b.top() >= baseline_ - 1 &&
         b.height() * 6 <= std::max(12, inkHeight()) && b.width() >= pitch / 2 &&
         int(pixels) * 10 >= b.width() * b.height() * 8;
}

bool ScreenTextCorrection::dotShaped(const Glyph& glyph, double pitch) const {
  const QRect& b = glyph.box;
  return glyph.marks.size() == 1 && baseline_ >= 0 && b.bottom() >= baseline_ - 1 && b.bottom() <= baseline_ + 1 &&
         b.width() <= pitch / 2 && b.height() <= pitch / 2;
}

ScreenTextCorrection::Mark ScreenTextCorrection::inkOf(const Glyph& glyph) {
  Mark all;
  for (const Mark* m : glyph.marks) {
    all.box |= m->box;
    all.pixels.insert(all.pixels.end(), m->pixels.begin(), m->pixels.end());
  }
  return all;
}

bool ScreenTextCorrection::tildeShaped(const Glyph& glyph, double pitch) const {
  // A flat wave above the baseline (fonts set it from the x-height's middle up to the capitals'
  // top): wider than tall, not a bar (a hyphen fills its box) and not the same mirrored (a hyphen,
  // a caret, a degree sign; quotes and an equals sign are two marks).
  // A bitmap font's wave may break into two marks a pixel apart, side by side: an equals sign's
  // two bars stand one above the other.
  const QRect& b = glyph.box;
  if (glyph.marks.size() > 2 || baseline_ < 0) return false;
  if (glyph.marks.size() == 2) {
    const QRect &m = glyph.marks[0]->box, &n = glyph.marks[1]->box;
    const int shared = std::min(m.right(), n.right()) - std::max(m.left(), n.left()) + 1;
    if (shared * 3 > std::min(m.width(), n.width())) return false;
  }
  const int band = baseline_ - xHeightTop_ + 1;
  const Mark ink = inkOf(glyph);
  if (b.height() < 2 || b.width() < pitch / 2 || b.width() * 2 < 3 * b.height() ||
      int(ink.pixels.size()) * 4 >= b.width() * b.height() * 3 || mirrorSymmetric(ink)) {
    return false;
  }
  // On a line of flat signs alone (a compiler's "^~~~~" under the code it marks) the baseline is
  // the signs' own: the shape alone tells, and a peak (a caret a little uneven) is none.
  if (onlyFlatMarks_) return !peakShaped(line_, b);
  if (b.height() * 2 > band + 1 || b.bottom() >= baseline_) return false;
  // Nothing under the wave down to the baseline, not even faint ink: a thin letter ("e", "m") in a
  // light colour may leave only its top as dark as ink.
  for (int y = b.bottom() + 1; y <= baseline_; ++y) {
    const GreyRow row = greyRow(line_, y);
    for (int x = b.left(); x <= b.right(); ++x) {
      if (row[x] < kFaintInk) return false;
    }
  }
  return true;
}

QChar ScreenTextCorrection::braceOf(const Glyph& glyph) const {
  // One narrow mark from the line's top to the baseline or below, each row the mirror of the row
  // as far from the bottom (a brace is drawn from its middle out both ways), an upright stroke of
  // that stands or turns in its upper half (a ">" is a slant), and one side's column reached only at its
  // middle (the brace's point) and the other only at its top and bottom (its arms): "{" or "}".
  // A "3" or a ")" reaches its side on many rows. Of an even number of rows, a point a row high
  // stands a row off the middle: the middle two rows need not mirror each other.
  if (glyph.marks.size() != 1 || baseline_ < 0) return {};
  const QRect& b = glyph.box;
  if (b.height() < 7 || b.width() < 3 || b.height() * 3 < b.width() * 5 || b.top() > inkTop_ + 1 || b.bottom() < baseline_) return {};
  std::vector<std::pair<int, int>> spans;
  for (int y = b.top(); y <= b.bottom(); ++y) spans.push_back(inkSpanOf(line_, y, b.left(), b.right(), kInk));
  const size_t rows = spans.size();
  for (size_t k = 0; k < rows; ++k) {
    const bool middlePair = rows % 2 == 0 && (k + 1 == rows / 2 || k == rows / 2);
    if (spans[k].first < 0 || (spans[k] != spans[rows - 1 - k] && !middlePair)) return {};
  }
  // From the top row to the middle, a slant's rows each move the same way; a brace's stroke stands
  // still or turns (a small bitmap brace zigzags).
  bool slant = true;
  int way = 0;
  for (size_t k = 1; k <= rows / 2 && slant; ++k) {
    const auto [first, last] = spans[k];
    const auto [firstBefore, lastBefore] = spans[k - 1];
    const int step = first > firstBefore && last > lastBefore ? 1 : first < firstBefore && last < lastBefore ? -1 : 0;
    slant = step != 0 && (way == 0 || step == way);
    way = step;
  }
  if (slant) return {};
  // The rows that reach each side: the middle one (or two) and the two ends.
  auto reaching = [&](int x) {
    std::vector<size_t> at;
    for (size_t k = 0; k < rows; ++k) {
      if (spans[k].first <= x && spans[k].second >= x && greyAt(line_, x, b.top() + int(k)) < kInk) at.push_back(k);
    }
    return at;
  };
  auto middleOnly = [&](const std::vector<size_t>& at) {
    return !at.empty() && at.size() <= 2 && std::all_of(at.begin(), at.end(), [&](size_t k) {
      return k * 3 >= rows && k * 3 < 2 * rows;
    });
  };
  auto endsOnly = [&](const std::vector<size_t>& at) {
    return !at.empty() && std::all_of(at.begin(), at.end(), [&](size_t k) { return k * 4 < rows || k * 4 >= 3 * rows; });
  };
  const auto left = reaching(b.left()), right = reaching(b.right());
  if (middleOnly(right) && endsOnly(left)) return QLatin1Char('}');
  if (middleOnly(left) && endsOnly(right)) return QLatin1Char('{');
  return {};
}

QChar ScreenTextCorrection::bracketOf(const Glyph& glyph) const {
  // An upright stroke from the capitals' top to the baseline or below, with a short flat arm at
  // each end pointing the same way and nothing else: "[" or "]" (a parenthesis and "C" curve, "E"
  // has a third arm, "I" arms to both sides).
  if (glyph.marks.size() != 1 || baseline_ < 0) return {};
  const QRect& b = glyph.box;
  if (b.top() > inkTop_ + 1 || b.bottom() < baseline_ || b.width() < 2 || b.width() * 2 > b.height()) return {};
  auto ink = [&](int x, int y) { return greyAt(line_, x, y) < kInk; };
  auto fullColumn = [&](int x) {
    for (int y = b.top(); y <= b.bottom(); ++y) {
      if (!ink(x, y)) return false;
    }
    return true;
  };
  auto fullRow = [&](int y) {
    for (int x = b.left(); x <= b.right(); ++x) {
      if (!ink(x, y)) return false;
    }
    return true;
  };
  if (!fullRow(b.top()) || !fullRow(b.bottom())) return {};
  const bool left = fullColumn(b.left()), right = fullColumn(b.right());
  if (left == right) return {};
  // An arm may be two rows thick (JetBrains Mono at 14 px), no more than a quarter of the stroke.
  int topArm = 1, bottomArm = 1;
  while (topArm < 2 && fullRow(b.top() + topArm)) ++topArm;
  while (bottomArm < 2 && fullRow(b.bottom() - bottomArm)) ++bottomArm;
  if ((topArm + bottomArm) * 4 > b.height()) return {};
  // Between the arms, only the stroke (one or two columns wide).
  const int strokeEnd = left ? b.left() + (b.width() > 3 && fullColumn(b.left() + 1) ? 1 : 0)
                             : b.right() - (b.width() > 3 && fullColumn(b.right() - 1) ? 1 : 0);
  for (int y = b.top() + topArm; y <= b.bottom() - bottomArm; ++y) {
    for (int x = b.left(); x <= b.right(); ++x) {
      const bool stroke = left ? x <= strokeEnd : x >= strokeEnd;
      if (!stroke && ink(x, y)) return {};
    }
  }
  return left ? QLatin1Char('[') : QLatin1Char(']');
}

bool ScreenTextCorrection::elWithTopArm(const Glyph& glyph) const {
  if (glyph.marks.size() != 1 || baseline_ < 0) return false;
  const QRect& b = glyph.box;
  if (b.height() < 7 || b.top() > inkTop_ + 1 || std::abs(b.bottom() - baseline_) > 1) return false;
  auto ink = [&](int x, int y) { return greyAt(line_, x, y) < kInk; };
  const auto stem = glyphStemOf(b, ink);
  if (!stem || stem->right - stem->left > 1) return false;
  auto beside = [&](int y, bool left) {
    for (int x = left ? b.left() : stem->right + 1; x <= (left ? stem->left - 1 : b.right()); ++x) {
      if (ink(x, y)) return true;
    }
    return false;
  };
  const bool armLeft = beside(b.top(), true) || beside(b.top() + 1, true);
  const bool armRight = beside(b.top(), false) || beside(b.top() + 1, false);
  const bool foot = beside(b.bottom(), true) || beside(b.bottom(), false) || beside(b.bottom() - 1, true) ||
                    beside(b.bottom() - 1, false);
  return armLeft && !armRight && !foot;
}

bool ScreenTextCorrection::openingParenthesisShaped(const Glyph& glyph) const {
  if (glyph.marks.size() != 1 || baseline_ < 0) return false;
  const QRect& b = glyph.box;
  // As high as the line's highest ink and on below the baseline: a capital stops at the baseline
  // (its curve's overshoot is too faint to be ink).
  if (b.height() < 7 || b.bottom() <= baseline_ || b.top() > inkTop_ + 1 || b.width() * 2 > b.height()) return false;
  const int top = inkSpanOf(line_, b.top(), b.left(), b.right(), kInk).first;
  const int foot = inkSpanOf(line_, b.bottom(), b.left(), b.right(), kInk).first;
  const int middle = inkSpanOf(line_, (b.top() + b.bottom()) / 2, b.left(), b.right(), kInk).first;
  return top >= 0 && foot >= 0 && middle >= 0 && middle < top && middle < foot;
}

bool ScreenTextCorrection::dottedZero(const Glyph& glyph) const {
  if (glyph.marks.size() != 2 || !ovalSides(glyph)) return false;
  const Mark& a = *glyph.marks[0];
  const Mark& b = *glyph.marks[1];
  const Mark& ring = a.box.width() * a.box.height() >= b.box.width() * b.box.height() ? a : b;
  const Mark& dot = &ring == &a ? b : a;
  // The dot well inside the ring, no more than a third of its width and a quarter of its height.
  const QRect inside = ring.box.adjusted(1, 1, -1, -1);
  return inside.contains(dot.box) && dot.box.width() * 3 <= ring.box.width() && dot.box.height() * 4 <= ring.box.height();
}

bool ScreenTextCorrection::caretOnFlatLine(const QString& read, const QRect& box) const {
  // Read "A", it is clearly lower than wide: a bold capital A alone (a spreadsheet's column letter)
  // is about as wide as tall.
  const bool flatA = read == QLatin1String("A") && box.height() * 5 <= box.width() * 4;
  return onlyFlatMarks_ && (flatA || read == QLatin1String("^") || peakShaped(line_, box));
}

bool ScreenTextCorrection::aloneACaret(const QString& read) const {
  return marks_.size() == 1 && caretOnFlatLine(read, marks_.front().box);
}

bool ScreenTextCorrection::aloneAMarkedZero() const {
  if (marks_.empty() || baseline_ < 0) return false;
  // One glyph: every mark within the columns of the largest (a ring and its dot).
  const Mark* ring = &marks_.front();
  for (const Mark& m : marks_) {
    if (m.box.width() * m.box.height() > ring->box.width() * ring->box.height()) ring = &m;
  }
  Glyph glyph{ring->box, {}};
  for (const Mark& m : marks_) {
    if (m.box.left() < ring->box.left() || m.box.right() > ring->box.right()) return false;
    glyph.marks.push_back(&m);
    glyph.box |= m.box;
  }
  if (glyph.marks.size() > 2 || !ovalSides(glyph)) return false;
  // Round: no ink in its box's corners (a window icon's frame is square).
  const QRect& b = glyph.box;
  for (const QPoint& corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()}) {
    if (greyAt(line_, corner.x(), corner.y()) < kInk) return false;
  }
  if (glyph.marks.size() == 2) return dottedZero(glyph);
  // A slash, or a dot touching it, inside the ring: a row of its middle third with ink apart from
  // both sides, ground between (an 8's strokes meet its sides at its waist, and its bowls are
  // hollow).
  for (int y = b.top() + b.height() / 3; y <= b.bottom() - b.height() / 3; ++y) {
    if (inkRunsOf(line_, y, b.left(), b.right()).size() >= 3) return true;
  }
  return false;
}

bool ScreenTextCorrection::ovalSides(const Glyph& glyph) const {
  // As tall as a digit (above the x-height, or as high as the line's tallest glyphs, where digits
  // set its x-height), down to the baseline, at least 4 px wide; a dot inside may be a mark of its
  // own.
  const QRect& b = glyph.box;
  if (baseline_ < 0 || b.width() < 4 || b.height() < 7 || (b.top() >= xHeightTop_ && b.top() > inkTop_ + 2) ||
      std::abs(b.bottom() - baseline_) > 1) {
    return false;
  }
  // Each row of its middle half: ink in its left and right thirds, and ground between them (an 8's
  // strokes cross at its waist, where its sides pinch in; a zero's dot or slash leaves ground
  // beside it, or fills the row out to both its sides in a small one).
  constexpr int kGround = 160;
  auto inkSpan = [&](int y) { return inkSpanOf(line_, y, b.left(), b.right(), kInk); };
  // Whether a row of the box has ground between its first and last ink and no ink there.
  auto hollowRow = [&](int y) {
    if (y < b.top() || y > b.bottom()) return false;
    const GreyRow row = greyRow(line_, y);
    const auto [first, last] = inkSpan(y);
    if (first < 0 || last - first < 2) return false;
    for (int x = first + 1; x < last; ++x) {
      if (row[x] <= kGround) return false;
    }
    return true;
  };
  // The nearest row from `y` the way `step` goes with some ground between its sides (past the
  // rest of a waist two rows high); -1 when none.
  auto nearestOpen = [&](int y, int step) {
    for (int at = y + step; at >= b.top() && at <= b.bottom(); at += step) {
      const GreyRow row = greyRow(line_, at);
      bool inside = false;
      for (int x = b.left() + 1; x < b.right() && !inside; ++x) inside = row[x] > kGround;
      if (inside) return at;
    }
    return -1;
  };
  const int side = std::max(1, b.width() / 3);
  const int margin = b.height() / 4;
  for (int y = b.top() + margin; y <= b.bottom() - margin; ++y) {
    const GreyRow row = greyRow(line_, y);
    const auto [first, last] = inkSpan(y);
    if (first < 0 || first >= b.left() + side || last <= b.right() - side) return false;
    bool ground = false;
    for (int x = first + 1; x < last && !ground; ++x) ground = row[x] > kGround;
    if (!ground && !(row[b.left()] < kInk && row[b.right()] < kInk)) return false;  // else a small zero's dot
    // A row filled out to both sides darker in its middle than at either side, between rows
    // hollow inside: a small 8's strokes crossing at its waist (a zero's dot merged with its
    // sides is no darker; its slash goes on inside the rows above and below).
    if (!ground && darkerMiddle(row, first, last) && hollowRow(nearestOpen(y, -1)) && hollowRow(nearestOpen(y, 1))) return false;
  }
  return true;
}

bool ScreenTextCorrection::dollarStroke(const Glyph& glyph, bool stubsOfOneRow) const {
  const int width = glyph.box.width();
  if (width < 3) return false;
  const int middleLeft = glyph.box.left() + width / 3;
  const int middleRight = glyph.box.right() - width / 3;
  // A row holds the stroke when it has faint ink in the glyph's middle third and none beside it.
  auto strokeRow = [&](int y) {
    if (y < 0 || y >= line_.height()) return false;
    const GreyRow row = greyRow(line_, y);
    bool middle = false;
    for (int x = glyph.box.left(); x <= glyph.box.right(); ++x) {
      const bool ink = row[x] < kFaintInk;
      if (ink && (x < middleLeft || x > middleRight)) return false;
      middle = middle || ink;
    }
    return middle;
  };
  // Two rows below the baseline, and the row above the glyph's top when that top is no higher
  // than a capital's (or the glyph's own top rows above the x-height otherwise).
  const int top = glyph.box.top();
  const bool above = strokeRow(top - 1);
  if (strokeRow(baseline_ + 1) && strokeRow(baseline_ + 2) && (top < xHeightTop_ || above)) return true;
  // At 10 px the stroke may reach a row out only: then at both ends, in the same one or two
  // columns (an S's antialiased arcs leave a wider or a shifted edge).
  auto stub = [&](int y) { return inkSpanOf(line_, y, glyph.box.left(), glyph.box.right(), kFaintInk); };
  if (!stubsOfOneRow || !above || !strokeRow(baseline_ + 1) || top - 1 < 0) return false;
  const auto [aboveFirst, aboveLast] = stub(top - 1);
  return aboveLast - aboveFirst < 2 && stub(baseline_ + 1) == std::pair(aboveFirst, aboveLast);
}

bool ScreenTextCorrection::withoutMiddleBar(const Glyph& glyph) const {
  // No row between its arcs (its middle half) with ink unbroken from its left side across two
  // thirds of its width: an "e"'s bar, faint or not, is such a row (in a small bitmap font it may
  // stop a pixel short of the right side); a "c" there has only its left stroke. One mark,
  // measured by its own ink.
  if (glyph.marks.size() != 1) return false;
  const QRect& b = glyph.marks.front()->box;
  if (b.height() < 5 || b.width() < 3) return false;
  // A quarter of its rows off each end, rounded to the nearest: a bold c's arcs are two rows
  // thick, and the inner row of its top arc spans the glyph as a bar would.
  const int margin = (b.height() + 2) / 4;
  for (int y = b.top() + margin; y <= b.bottom() - margin; ++y) {
    const GreyRow row = greyRow(line_, y);
    int x = b.left();
    while (x <= b.right() && row[x] >= kFaintInk) ++x;
    if (x > b.left() + b.width() / 3) continue;
    while (x <= b.right() && row[x] < kFaintInk) ++x;
    if (x > b.left() + 2 * b.width() / 3) return false;
  }
  // And a "c"'s lower arc along its bottom rows, out past its middle: an "r" read "e" has only its
  // stem there.
  for (int y = b.bottom() - 1; y <= b.bottom(); ++y) {
    const GreyRow row = greyRow(line_, y);
    for (int x = b.left() + b.width() / 2 + 1; x <= b.right(); ++x) {
      if (row[x] < kFaintInk) return true;
    }
  }
  return false;
}

bool ScreenTextCorrection::faintInkBetween(const QRect& a, const QRect& b) const {
  const QRect& upper = a.top() <= b.top() ? a : b;
  const QRect& lower = &upper == &a ? b : a;
  const int left = std::min(a.left(), b.left()), right = std::max(a.right(), b.right());
  return faintInkIn(line_, QRect(QPoint(left, upper.bottom() + 1), QPoint(right, lower.top() - 1)));
}

bool ScreenTextCorrection::dollarStrokeWithin(const Glyph& glyph) const {
  const QRect& b = glyph.box;
  // As tall as the line's tallest glyphs or above the x-height (a line of letters with ascenders
  // may leave its x-height unknown), down to the baseline.
  if (baseline_ < 0 || b.width() < 4 || b.height() < 6 || (b.top() >= xHeightTop_ && b.top() > inkTop_ + 1) ||
      b.bottom() < baseline_ - 1) {
    return false;
  }
  // The stroke: one or two columns, the same at both ends, ink beside them elsewhere (a "t" ends in
  // its hook, a "1" in its foot or its stem alone, a "+" or a "#" has no S between).
  const auto top = inkSpanOf(line_, b.top(), b.left(), b.right(), kInk);
  const auto bottom = inkSpanOf(line_, b.bottom(), b.left(), b.right(), kInk);
  if (top.first <= b.left() || top.second >= b.right() || top.second - top.first > 1 || top != bottom) return false;
  // The S between: its upper left arc alone on a row of the upper half, its lower right one on a
  // row of the lower half.
  auto inkBeside = [&](int y, bool left) {
    const auto [first, last] = left ? inkSpanOf(line_, y, b.left(), top.first - 1, kInk)
                                    : inkSpanOf(line_, y, top.second + 1, b.right(), kInk);
    return first >= 0 && last >= 0;
  };
  const int middle = (b.top() + b.bottom()) / 2;
  bool upperLeft = false, lowerRight = false;
  for (int y = b.top() + 1; y <= middle; ++y) upperLeft = upperLeft || (inkBeside(y, true) && !inkBeside(y, false));
  for (int y = middle + 1; y < b.bottom(); ++y) lowerRight = lowerRight || (inkBeside(y, false) && !inkBeside(y, true));
  return upperLeft && lowerRight;
}

bool ScreenTextCorrection::semicolonShaped(const Glyph& glyph) const {
  if (glyph.marks.size() != 2 || baseline_ < 0) return false;
  const Mark* upper = glyph.marks[0];
  const Mark* lower = glyph.marks[1];
  if (upper->box.top() > lower->box.top()) std::swap(upper, lower);
  if (upper->box.bottom() + 1 >= lower->box.top() || faintInkBetween(upper->box, lower->box)) return false;
  // Measured by the line's ink, not its x-height (a line of capitals and digits leaves that
  // unknown): two narrow marks, a small dot over a short tail from the baseline to below it (an
  // "i" stops at the baseline, a "j"'s stem starts at the x-height, as long as half the line).
  const int height = inkHeight();
  if (upper->box.width() * 2 > height || lower->box.width() * 2 > height || upper->box.height() * 2 >= height ||
      lower->box.height() * 2 > height || lower->box.top() > baseline_ || lower->box.bottom() <= baseline_) {
    return false;
  }
  // The tail turns down to the left: its bottom row's ink starts left of its top row's (a small
  // font's colon may set its lower dot a row below the baseline too, the same shape as the upper).
  if (sameShape(*upper, *lower)) return false;
  const auto topRow = inkSpanOf(line_, lower->box.top(), lower->box.left(), lower->box.right(), kInk);
  const auto bottomRow = inkSpanOf(line_, lower->box.bottom(), lower->box.left(), lower->box.right(), kInk);
  return topRow.first >= 0 && bottomRow.first >= 0 && bottomRow.first < topRow.first;
}

bool ScreenTextCorrection::backtickShaped(const Glyph& glyph) const {
  if (glyph.marks.size() != 1 || baseline_ < 0) return false;
  // The tick with its faint edges: a thin one's ink may be a row or two of a slant whose ends are
  // only faint.
  const QRect& core = glyph.box;
  const int left = std::max(0, core.left() - 1), right = std::min(line_.width() - 1, core.right() + 1);
  int top = core.top(), bottom = core.bottom();
  auto faintRow = [&](int y) { return y >= 0 && y < line_.height() && inkSpanOf(line_, y, left, right, kFaintInk).first >= 0; };
  while (faintRow(top - 1)) --top;
  while (faintRow(bottom + 1)) ++bottom;
  const int height = bottom - top + 1;
  // A thick tick at a large size is as wide as it is tall; a tilde is wider.
  const int widest = std::max(3, height + 1);
  if (height < 2 || core.width() > widest || height * 2 > inkHeight() || bottom >= xHeightTop_ + (baseline_ - xHeightTop_) / 2) {
    return false;
  }
  // Where a row's ink lies, weighted by how dark it is.
  auto middleOf = [&](int y) {
    const GreyRow row = greyRow(line_, y);
    double sum = 0, weight = 0;
    for (int x = left; x <= right; ++x) {
      const double ink = 255 - row[x];
      sum += ink * x;
      weight += ink;
    }
    return weight > 0 ? sum / weight : 0.0;
  };
  // Half a pixel at least (a thin tick two rows tall moves that much), more in a tall one; an
  // upright quote, tapered or not, moves a tenth of a pixel at most.
  return middleOf(bottom) - middleOf(top) >= std::max(0.5, height / 6.0);
}

bool ScreenTextCorrection::flatTickShaped(const Glyph& glyph) const {
  if (glyph.marks.size() != 1 || baseline_ < 0) return false;
  const QRect& b = glyph.box;
  // Flat: one row, or two where the font is antialiased; two to four columns.
  const bool flat = b.height() <= 2 && b.width() >= 2 * b.height() && b.width() <= 4;
  // (Measured from the line's ink: a line of many tall signs may have its x-height put at the top.)
  return flat && b.top() <= inkTop_ + 1 && b.bottom() < inkTop_ + (baseline_ - inkTop_) / 3;
}

bool ScreenTextCorrection::enclosesGround(const Glyph& glyph, int wall) const {
  return !groundHoles(line_, glyph.box, wall).empty();
}

QString ScreenTextCorrection::cellSign(const QString& read, const Glyph& glyph) const {
  auto on = [](CorrectionRule rule) { return CorrectionRules::on(rule); };
  // One tick high in the cell leaning down to the right, however it was read (an opening curly
  // quote, a degree sign, a tilde, an asterisk): a backtick, which opens a command substitution in
  // a shell. Before the quotes: a thin one is as narrow as an upright tick.
  if (read != QLatin1String("`") && read.size() == 1 && !read.front().isLetterOrNumber() &&
      on(CorrectionRule::CellBackticks) && backtickShaped(glyph)) {
    return QStringLiteral("`");
  }
  // So is a short flat bar at the line's top read as a quote or a degree sign: no other sign is
  // drawn so ("`${n}%`" read "“${n}%°").
  static const QString quoteLike = QStringLiteral("'\"\u00B0\u00B4\u2018\u2019\u201C\u201D");
  if (read.size() == 1 && quoteLike.contains(read.front()) && on(CorrectionRule::CellBackticks) && flatTickShaped(glyph)) {
    return QStringLiteral("`");
  }
  // A peak high in the cell whose legs part downwards, however it was read ("*", "A", "4", a
  // quote): a caret ("grep -v '^#'").
  // On a line of flat signs alone (a traceback's "^^^^" under its code), the peak has no letters
  // to stand high beside.
  if (read.size() == 1 && read != QLatin1String("^") && glyph.marks.size() == 1 && on(CorrectionRule::CellCarets) &&
      (onlyFlatMarks_ ? caretOnFlatLine(read, glyph.box) : caretShaped(line_, glyph.box, xHeightTop_, baseline_))) {
    return QStringLiteral("^");
  }
  // A stem with alike bars across its top and its foot read as a one, an el or a bar: a capital I
  // ("O0l1I" read "O0l11").
  if ((read == QLatin1String("1") || read == QLatin1String("l") || read == QLatin1String("|")) && glyph.marks.size() == 1 &&
      on(CorrectionRule::CellCapitalIs) && serifedCapitalI(line_, glyph.box, baseline_)) {
    return QStringLiteral("I");
  }
  // Upright ticks above the x-height, a pixel or two wide and taller than wide: one is a straight
  // single quote, two side by side a straight double quote, however many quotes (or an asterisk)
  // they were read as.
  static const QString quotes = QStringLiteral("'\"`\u00B4\u2018\u2019\u201C\u201D");
  const bool readAsQuotes = !read.isEmpty() && std::all_of(read.begin(), read.end(), [](QChar c) { return quotes.contains(c); });
  const bool oneTickAsDouble = read == QLatin1String("\"") && glyph.marks.size() == 1 && !touchingTicks(line_, glyph.box);
  if ((read == QLatin1String("*") || (readAsQuotes && read.size() > 1) || oneTickAsDouble) && baseline_ >= 0 && !glyph.marks.empty() &&
      on(CorrectionRule::CellQuotes) &&
      glyph.marks.size() <= 2 &&
      std::all_of(glyph.marks.begin(), glyph.marks.end(), [&](const Mark* m) {
        // A wedge read as a double quote may be three pixels wide at its top, as tall as wide, if
        // it ends in a point a pixel wide (two ticks that touch end in two).
        auto wedge = [&] {
          const auto [from, to] = inkSpanOf(line_, m->box.bottom(), m->box.left(), m->box.right(), kInk);
          return m->box.width() == 3 && m->box.height() >= 3 && from == to;
        };
        const bool narrow = (m->box.width() <= 2 && m->box.height() > m->box.width()) || (oneTickAsDouble && wedge());
        return narrow && m->box.bottom() < xHeightTop_ + (baseline_ - xHeightTop_) / 2;
      })) {
    if (glyph.marks.size() == 2) return QStringLiteral("\"");
    // One tick of ink whose faint edges spread four columns or more: two ticks set so close that
    // only their inner columns are ink (a double quote at 10 px read "*"); read as a double quote,
    // a tick as narrow as that is a single quote (a bitmap font's tick two pixels wide).
    const QRect& b = glyph.marks.front()->box;
    int first = line_.width(), last = -1;
    for (int y = b.top(); y <= b.bottom(); ++y) {
      const auto [from, to] = inkSpanOf(line_, y, std::max(0, b.left() - 2), std::min(line_.width() - 1, b.right() + 2), kFaintInk);
      if (from >= 0) first = std::min(first, from), last = std::max(last, to);
    }
    return (read == QLatin1String("*") || oneTickAsDouble) && last - first + 1 >= 4 ? QStringLiteral("\"") : QStringLiteral("'");
  }
  // Two alike dots one above the other, the lower on the baseline, with nothing between them: a
  // colon, however it was read ("3"); a semicolon's lower mark has a tail, an "i" a stem, and an
  // "l" whose faint stem is no ink its arm and tail joined by that stem. A bitmap font's dots may
  // be small crosses, each a little taller than a third of the line's ink (X's 6x10 "fixed").
  if (glyph.marks.size() == 2 && baseline_ >= 0 && on(CorrectionRule::CellColons)) {
    const Mark& upper = *glyph.marks[0];
    const Mark& lower = *glyph.marks[1];
    const bool stacked = (upper.box.bottom() < lower.box.top() || lower.box.bottom() < upper.box.top()) &&
                         !faintInkBetween(upper.box, lower.box);
    const int bottom = std::max(upper.box.bottom(), lower.box.bottom());
    // Dots, not bars: an equals sign's two bars, low in a small font, are alike too.
    const bool dots = upper.box.width() <= 2 * upper.box.height() + 1 && lower.box.width() <= 2 * lower.box.height() + 1;
    if (stacked && dots && sameShape(upper, lower) && upper.box.height() * 5 <= inkHeight() * 2 && bottom >= baseline_ - 1 &&
        bottom <= baseline_ + 1) {
      return QStringLiteral(":");
    }
  }
  // A cell read as "s" whose glyph has a thin stroke through its middle out of both ends, above the
  // x-height and below the baseline: a dollar sign ("app$" read "apps"). Antialiasing often leaves
  // that stroke fainter than the ink the marks are made of; no "s" or "S" has it.
  const bool dollars = on(CorrectionRule::CellDollars);
  if ((read == QLatin1String("s") || read == QLatin1String("S")) && baseline_ >= 0 && dollars && dollarStroke(glyph, true)) {
    return QStringLiteral("$");
  }
  // A cell read as any sign whose stroke stays inside its box, alone in its top and bottom rows,
  // through an S: a dollar sign (a bitmap font's at 10 px, read "t", "#" or "%": a prompt's "$"
  // then reads as a root prompt or a word).
  // Not a digit's reading nor an S's: those are told apart by their own rules (a zero's or a small
  // S's antialiased arcs may leave a stub of ink at its top and bottom).
  if (read.size() == 1 && !QStringLiteral("$sS").contains(read.front()) && !read.front().isDigit() && dollars &&
      dollarStrokeWithin(glyph)) {
    return QStringLiteral("$");
  }
  // A cell of a lone brace, read as a digit or a hash; a cell read as a parenthesis stays one
  // (a small antialiased parenthesis bulges at its middle alone as a brace's point does).
  if (read.size() == 1 && !QStringLiteral("(){}").contains(read.front()) && on(CorrectionRule::CellBrackets)) {
    if (const QChar brace = braceOf(glyph); !brace.isNull()) return QString(brace);
  }
  // A cell read as a "C" whose glyph reaches from the line's top to below the baseline: an opening
  // parenthesis ("(HEAD" read "CHEAD").
  if ((read == QLatin1String("C") || read == QLatin1String("c")) && on(CorrectionRule::CellParentheses) &&
      openingParenthesisShaped(glyph)) {
    return QStringLiteral("(");
  }
  // A cell read as a closing bracket whose glyph has no foot: a serifed "l" ("lab" read "]ab").
  if (read == QLatin1String("]") && on(CorrectionRule::CellBracketEls) && elWithTopArm(glyph)) return QStringLiteral("l");
  // A cell read as a letter or a digit whose glyph is a lone dot on the baseline under a wider
  // mark, ground between them: a question mark ("??" read "2?" or "7?"); under a stroke no wider
  // than the dot, an exclamation mark. No letter or digit has a dot below. So too a cell read as
  // several signs, one of them that mark ("$?" read "$2?"). A row of ground between them is
  // enough: an antialiased hook's tip may fade out below it.
  const bool oneOfSeveral = read.size() > 1 && (read.contains(QLatin1Char('?')) || read.contains(QLatin1Char('!')));
  if (((read.size() == 1 && read.front().isLetterOrNumber()) || oneOfSeveral) && glyph.marks.size() == 2 && baseline_ >= 0 &&
      on(CorrectionRule::CellQuestionMarks)) {
    const Mark* upper = glyph.marks[0];
    const Mark* lower = glyph.marks[1];
    if (upper->box.top() > lower->box.top()) std::swap(upper, lower);
    const int left = std::min(upper->box.left(), lower->box.left()), right = std::max(upper->box.right(), lower->box.right());
    bool groundRow = false;
    for (int y = upper->box.bottom() + 1; y < lower->box.top() && !groundRow; ++y) {
      groundRow = !faintInkIn(line_, QRect(QPoint(left, y), QPoint(right, y)));
    }
    const bool dotBelow = upper->box.bottom() + 1 < lower->box.top() && groundRow &&
                          std::abs(lower->box.bottom() - baseline_) <= 1 && lower->box.height() * 3 <= inkHeight() &&
                          upper->box.height() >= 2 * lower->box.height();
    if (dotBelow) return upper->box.width() > lower->box.width() + 1 ? QStringLiteral("?") : QStringLiteral("!");
  }
  // A cell read as a colon or a letter whose glyph is a dot over a tail below the baseline: a
  // semicolon ("notes;todo" read "notesstodo", a statement's ";" at a line's end read ":").
  if (read != QLatin1String(";") && read.size() == 1 && !read.front().isDigit() && on(CorrectionRule::CellSemicolons) &&
      semicolonShaped(glyph)) {
    return QStringLiteral(";");
  }
  // A cell read "6" whose glyph, as tall as a digit, closes no bowl and has ink down its right
  // side under its middle: a "G" whose bar stands apart from its left side ("458G" read "4586");
  // a 6's bowl encloses ground, a "C" has no right side there. Only ink closes a bowl: at
  // 12 px an antialiased G's bar may meet its side in faint pixels.
  if (read == QLatin1String("6") && glyph.marks.size() == 1 && baseline_ >= 0 && glyph.box.height() >= 7 &&
      on(CorrectionRule::CellGs) &&
      std::abs(glyph.box.bottom() - baseline_) <= 1 && rightSideUnderMiddle(line_, glyph.box) && !enclosesGround(glyph, kInk)) {
    return QStringLiteral("G");
  }
  // A cell read as a round digit whose glyph has ink down both its sides all the way between its
  // top and bottom arcs: a zero (a 6 is open at its upper right, a 9 at its lower left, an 8 at
  // its waist). Small zeros, dotted or slashed, are often read as those.
  const bool zeros = on(CorrectionRule::CellZeros);
  if ((read == QLatin1String("6") || read == QLatin1String("8") || read == QLatin1String("9")) && zeros && ovalSides(glyph)) {
    return QStringLiteral("0");
  }
  // A cell read as a copyright or registered sign whose glyph is a zero's ring with a dot in it,
  // or a ring far taller than wide (those signs are round): "0 errors" read "© errors".
  if ((read == QStringLiteral("\u00A9") || read == QStringLiteral("\u00AE")) && zeros &&
      (dottedZero(glyph) || (glyph.box.height() * 5 >= glyph.box.width() * 7 && ovalSides(glyph)))) {
    return QStringLiteral("0");
  }
  // A cell read "@", "O" or "Q" whose glyph is a ring with a dot apart inside it, or read "@" or
  // "Q" and a ring cut in two by a slash: a zero (an at sign's inner stroke runs into its ring, a
  // capital O has nothing inside, a Q's tail leaves its ring one hole).
  const bool readQ = read == QLatin1String("Q");
  if ((read == QLatin1String("@") || read == QLatin1String("O") || readQ) && zeros &&
      (dottedZero(glyph) || ((read == QLatin1String("@") || readQ) && glyph.marks.size() == 1 && ovalSides(glyph) &&
                             slashedZeroHoles(groundHoles(line_, glyph.box, kInk))))) {
    return QStringLiteral("0");
  }
  // A cell read as "e" whose glyph has no bar across its middle rows: a "c" ("src" read "sre").
  if (read == QLatin1String("e") && on(CorrectionRule::CellCs) && withoutMiddleBar(glyph)) return QStringLiteral("c");
  return read;
}

bool ScreenTextCorrection::faintHyphenIn(const Cells& cells, int cell) const {
  const auto [left, right] = innerColumnsOf(cells, cell);
  if (baseline_ < 0 || right - left < 2) return false;
  // The rows with any faint ink: at most two, one after the other, one of them faint across.
  int first = -1, last = -1;
  bool across = false;
  for (int y = std::max(0, inkTop_); y <= std::min(inkBottom_, line_.height() - 1); ++y) {
    const GreyRow row = greyRow(line_, y);
    if (std::ranges::all_of(row.span(left, right + 1), [](uchar v) { return v >= kFaintInk; })) continue;
    if (first >= 0 && last != y - 1) return false;  // two bars, or more than a bar
    if (first < 0) first = y;
    last = y;
    across = across || std::ranges::all_of(row.span(left, right + 1), [](uchar v) { return v < kFaintInk; });
  }
  return across && first > xHeightTop_ && last < baseline_ && last - first <= 1;
}

bool ScreenTextCorrection::faintColonIn(const Cells& cells, int cell) const {
  const auto [left, right] = innerColumnsOf(cells, cell);
  if (baseline_ < 0 || xHeightTop_ < 0 || right - left < 2) return false;
  // Each run of rows with faint ink, and the columns its ink spans.
  struct Run {
    int first, last, left, right;
  };
  std::vector<Run> runs;
  for (int y = std::max(0, inkTop_); y <= std::min(inkBottom_, line_.height() - 1); ++y) {
    const auto [from, to] = inkSpanOf(line_, y, left, right, kFaintInk);
    if (from < 0) continue;
    if (!runs.empty() && runs.back().last == y - 1) {
      Run& run = runs.back();
      run.last = y, run.left = std::min(run.left, from), run.right = std::max(run.right, to);
    } else {
      runs.push_back({y, y, from, to});
    }
  }
  if (runs.size() != 2) return false;
  const Run& upper = runs[0];
  const Run& lower = runs[1];
  const int dot = std::max(2, (baseline_ - xHeightTop_ + 1) / 3);
  const int span = right - left;  // clang 14 cannot capture a structured binding
  auto small = [&](const Run& r) { return r.last - r.first + 1 <= dot && (r.right - r.left + 1) * 2 <= span + 2; };
  return small(upper) && small(lower) && std::abs(lower.last - baseline_) <= 1 && upper.first >= xHeightTop_ - 1 &&
         upper.left <= lower.right && lower.left <= upper.right;
}

}  // namespace vm
