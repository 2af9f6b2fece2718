#include "screentext/RuleEdges.h"

#include <algorithm>

namespace vm::screentext {
namespace {

// A flat row at least this long that differs from the row above or below is a border or a rule,
// not text: its edges are left out, so text next to a border is not taken for part of it.
constexpr int kRuleLength = 60;

// A column beside a frame's side that changes this often along it crosses glyphs' strokes.
constexpr int kLeastChangesAgainst = 3;

// The pixels of a rule crossing another that the other's run goes on through.
constexpr int kMaxCrossing = 3;

// Whether the colour at (x, y) runs along its row (`across`) or its column, both ways together,
// as far as a rule.
bool onCrossingRule(const Pixels& px, int x, int y, bool across) {
  const QRgb p = px.at(x, y);
  const int limit = across ? px.width() : px.height();
  auto at = [&](int i) { return across ? px.at(i, y) : px.at(x, i); };
  int first = across ? x : y, last = first;
  while (last - first + 1 < kRuleLength && first > 0 && channelDistance(p, at(first - 1)) <= kFlatContrast) --first;
  while (last - first + 1 < kRuleLength && last + 1 < limit && channelDistance(p, at(last + 1)) <= kFlatContrast) ++last;
  return last - first + 1 >= kRuleLength;
}

// Each run of flat pixels along a row (`across`) or a column that differs from the pixels on
// either side of it, or that goes on through a few pixels of a rule crossing it: `onRun(line,
// start, end)` with `end` the first pixel past the run.
template <class OnRun>
void forEachRun(const Pixels& px, bool across, OnRun onRun) {
  const int lines = across ? px.height() : px.width(), length = across ? px.width() : px.height();
  auto at = [&](int line, int i) { return across ? px.at(i, line) : px.at(line, i); };
  for (int line = 0; line < lines; ++line) {
    int start = -1, crossing = 0;
    for (int i = 0; i <= length; ++i) {
      bool onRule = false;
      if (i + 1 < length) {
        const QRgb p = at(line, i);
        const bool flat = channelDistance(p, at(line, i + 1)) <= kFlatContrast;
        onRule = flat && ((line > 0 && channelDistance(p, at(line - 1, i)) > kEdgeContrast) ||
                          (line + 1 < lines && channelDistance(p, at(line + 1, i)) > kEdgeContrast));
        if (onRule) {
          crossing = 0;
        } else if (flat && start >= 0 && crossing < kMaxCrossing &&
                   onCrossingRule(px, across ? i : line, across ? line : i, !across)) {
          onRule = true;
          ++crossing;
        }
      }
      if (onRule && start < 0) start = i;
      if (!onRule && start >= 0) {
        crossing = 0;
        onRun(line, start, i);
        start = -1;
      }
    }
  }
}

}  // namespace

void clearRules(const Pixels& px, std::vector<uint8_t>& edges) {
  const int w = px.width(), h = px.height();
  auto clear = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) edges[size_t(y) * w + x] = 0;
  };
  // Where rules across were found, for the frames' sides that join them.
  std::vector<uint8_t> across(size_t(w) * h, 0);
  auto acrossNear = [&](int x, int y) {
    for (int j = std::max(0, y - 1); j <= std::min(h - 1, y + 1); ++j) {
      if (x >= 0 && x < w && across[size_t(j) * w + x]) return true;
    }
    return false;
  };
  // A rule across that ends at (x, y), one way only: a frame's corner. A grid's rule across runs
  // on both ways past a column's rule, which stays: the rows' cells are told apart by it.
  auto atCorner = [&](int x, int y) {
    return (acrossNear(x - 1, y) || acrossNear(x, y)) && !(acrossNear(x - 3, y) && acrossNear(x + 2, y));
  };
  // Whether the rule across at a corner has the colours of the side's columns: a frame drawn flat.
  // A bevelled frame's sides are lit other than its top or bottom.
  auto flatCorner = [&](int x, int y) {
    for (int column = std::max(0, x - 1); column <= std::min(w - 1, x + 1); ++column) {
      const QRgb colour = px.at(column, y);
      bool found = false;
      for (int j = std::max(0, y - 1); j <= std::min(h - 1, y + 1) && !found; ++j) {
        for (int i = std::max(0, x - 1); i <= x && !found; ++i) {
          found = across[size_t(j) * w + i] && channelDistance(px.at(i, j), colour) <= kFlatContrast;
        }
      }
      if (!found) return false;
    }
    return true;
  };
  // How often the column changes from row `top` to `bottom`: the columns beside a side cross the
  // strokes of glyphs against it, and a stipple's (a scroll bar's) at nearly every row.
  auto changesAlong = [&](int column, int top, int bottom) {
    int changes = 0;
    if (column < 0 || column >= w) return changes;
    for (int y = top; y < bottom; ++y) changes += channelDistance(px.at(column, y), px.at(column, y + 1)) > kFlatContrast;
    return changes;
  };
  // A rule across that meets the side between its corners (a title bar's edge, a handle's) makes
  // it a window's edge, which the steps that find window edges read.
  auto ruleMeetsMidway = [&](int x, int top, int bottom) {
    for (int y = top + 2; y <= bottom - 2; ++y) {
      for (int i = x - 2; i <= x + 2; ++i) {
        if (i >= 0 && i < w && across[size_t(y) * w + i]) return true;
      }
    }
    return false;
  };
  // A frame's side from row `top` to `bottom`: from a corner to a corner with no rule meeting it
  // between, drawn flat or with glyphs against it (a bevelled box's side far from its text is
  // left to the steps that read boxes), and no stipple held against it (one that changes at
  // nearly every row).
  auto frameSide = [&](int x, int top, int bottom) {
    if (!atCorner(x, top) || !atCorner(x, bottom) || ruleMeetsMidway(x, top, bottom)) return false;
    const int beside = std::max(changesAlong(x - 2, top, bottom), changesAlong(x + 2, top, bottom));
    if (beside * 5 >= (bottom - top) * 4) return false;
    return (flatCorner(x, top) && flatCorner(x, bottom)) || beside >= kLeastChangesAgainst;
  };
  // Horizontal rules: a run of flat pixels that differs from the row above or below. A grid's
  // rules cross each other where nothing beside either differs: a few pixels of a long rule
  // down keep a run across going, and the same for a run down below, so that a grid of narrow
  // cells is still rules and letters touching them are not held in them.
  forEachRun(px, true, [&](int y, int start, int end) {
    if (end - start + 1 < kRuleLength) return;
    for (int i = start; i <= end; ++i) {
      clear(i, y - 1);
      clear(i, y);
      if (i < w) across[size_t(y) * w + i] = 1;
    }
  });
  // Vertical rules, the same by columns. Upright strokes of large letters are as long as a short
  // border: only one taller than any text line is surely a border, or one from a frame's corner to
  // another (a field's side, a grid's selected cell); shorter sides of widgets are told apart from
  // text when lines are grouped.
  forEachRun(px, false, [&](int x, int start, int end) {
    if (end - start + 1 < kMaxLineHeight && !frameSide(x, start, end - 1)) return;
    for (int i = start; i <= end; ++i) {
      clear(x - 1, i);
      clear(x, i);
    }
  });
}

}  // namespace vm::screentext
