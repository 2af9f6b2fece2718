#include "screentext/RowCells.h"

#include "screentext/CorrectionRules.h"
#include "screentext/FilledGrounds.h"
#include "screentext/LetterRows.h"
#include "screentext/LineBackground.h"
#include "screentext/RowBars.h"
#include "screentext/TableRows.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vm::screentext {
namespace {

// Cells of one row this many letter heights apart or nearer are one line of text.
constexpr int kJoinedCellGap = 12;

// Between two cells of a row, a stretch of another flat ground this wide or wider (the window
// between two buttons' faces) parts them; a thinner one is a rule or a border.
constexpr int kPartingGround = 3;

// Whether the ground `colour` runs on over the rows of `box` from column `from` to column `to`: no
// stretch of another flat ground as wide as `kPartingGround` lies between, and no more than one
// thin rule (a column separator; two are the sides of two frames, each cell in a widget of its
// own, as buttons are).
bool groundRunsOn(const Pixels& px, int from, int to, const QRect& box, QRgb colour) {
  int other = 0, rules = 0;
  for (int x = from; x <= to; ++x) {
    const std::optional<QRgb> ground = columnGround(px, x, box);
    const bool apart = ground && channelDistance(*ground, colour) > kFlatContrast;
    rules += apart && other == 0;
    other = apart ? other + 1 : 0;
    if (other >= kPartingGround || rules >= 2) return false;
  }
  return true;
}

// Whether `bar` ends on a rule running across it both ways, above or below (a table's grid, cut
// into pieces where its rows' rules cross its columns'): no "|" meets one.
bool meetsCrossingRule(const Pixels& px, const QRect& bar, QRgb ground) {
  auto ink = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < px.width() && y < px.height() && channelDistance(px.at(x, y), ground) > 2 * kEdgeContrast;
  };
  for (const int y : {bar.top() - 1, bar.bottom() + 1}) {
    bool across = true;
    for (int x = bar.left() - 3; x <= bar.right() + 3 && across; ++x) across = ink(x, y);
    if (across) return true;
  }
  return false;
}

// Whether a grid's rule of its own colour stands between `last` and `first` (a spreadsheet's grid
// line between a row number on its grey cell and the row's first cell): another colour than both
// `ground` and `fill`'s, so that a fill's own columns are none.
bool ruleBetweenCells(const Pixels& px, const QRect& last, const QRect& first, QRgb ground, QRgb fill) {
  const QRect rows = ruleRowsOf(last | first);
  for (int x = last.right() + 1; x < first.left(); ++x) {
    if (ruleAt(px, x, rows, ground) && ruleAt(px, x, rows, fill)) return true;
  }
  return false;
}

}  // namespace

void markRowCells(const Pixels& px, std::vector<TextLine>& lines, const std::vector<QRect>& fills) {
  for (size_t i = 1; i < lines.size(); ++i) {
    const TextLine &before = lines[i - 1], &line = lines[i];
    if (!line.bullet.isNull() || !line.branch.isEmpty()) continue;
    const QRect a = before.box, b = line.box;
    const int gap = b.left() - a.right() - 1;
    if (gap < 0 || verticalOverlap(a, b) <= 0) continue;
    const bool far = gap > kJoinedCellGap * std::max(a.height(), b.height());
    if (far && !CorrectionRules::on(CorrectionRule::TerminalRows)) continue;
    // The grounds where the two meet: around the last part of the one and the first of the other
    // (a whole line's ground costs a count of all its pixels).
    auto outer = [&](const TextLine& l, bool last) {
      QRect r = l.parts.front();
      for (const QRect& part : l.parts) {
        if (last ? part.right() > r.right() : part.left() < r.left()) r = part;
      }
      return r;
    };
    const QRect last = outer(before, true), first = outer(line, false);
    const QRect picture(0, 0, px.width(), px.height());
    const QRgb ground = backgroundOf(px, last.adjusted(-2, 0, 2, 0) & picture),
               groundAfter = backgroundOf(px, first.adjusted(-2, 0, 2, 0) & picture);
    // A word on a filled box of its own beside words on the ground around it (a search match, a
    // reverse-video field) continues their row across the change of ground.
    const int fillBefore = fillHolding(last, fills), fillAfter = fillHolding(first, fills);
    // ... where the ground beside the box runs on to the words (another window's frame and the
    // desktop between a status box and the next window's words part them).
    auto groundMeetsFill = [&] {
      if (fillBefore >= 0 && fillAfter >= 0) return true;
      return fillBefore >= 0 ? groundRunsOn(px, fills[size_t(fillBefore)].right() + 1, first.left() - 1, a | b, groundAfter)
                             : groundRunsOn(px, last.right() + 1, fills[size_t(fillAfter)].left() - 1, a | b, ground);
    };
    const bool ontoFill = CorrectionRules::on(CorrectionRule::RowsAcrossFills) && fillBefore != fillAfter && groundMeetsFill();
    const bool acrossFill = channelDistance(ground, groundAfter) > kFlatContrast || ontoFill;
    if (acrossFill && !ontoFill) continue;
    // A box one row tall is that row's band: the words beside it within its rows are its row,
    // whatever letters each holds (a cursor's "#" before "pragma", "F7" between two keys).
    if (acrossFill && !far) {
      const int fill = fillBefore >= 0 ? fillBefore : fillAfter;
      const QRect band = fills[size_t(fill)].adjusted(0, -1, 0, 1);
      const QRect& beside = fillBefore >= 0 ? b : a;
      if (fillBefore < 0 || fillAfter < 0 || fills[size_t(fillAfter)].top() == fills[size_t(fillBefore)].top()) {
        if (beside.top() >= band.top() && beside.bottom() <= band.bottom()) {
          lines[i].continuesRow = true;
          lines[i].joinsRowTight = inNextCells(last, first, fillBefore, fillAfter, fills) &&
                                   !ruleBetweenCells(px, last, first, fillBefore >= 0 ? groundAfter : ground,
                                                     backgroundOf(px, fills[size_t(fill)]));
          continue;
        }
      }
    }
    const LetterRows p = letterRowsOf(px, before, ground), q = letterRowsOf(px, line, groundAfter);
    const int low = std::min(p.height(), q.height()), high = std::max(p.height(), q.height());
    const bool oneBaseline = std::abs(p.baseline - q.baseline) <= 1;
    const bool within = std::max(a.top(), b.top()) - std::min(a.top(), b.top()) + std::abs(a.bottom() - b.bottom()) <=
                        std::abs(a.height() - b.height()) + 2;
    if ((!oneBaseline && !within) || !(acrossFill || groundRunsOn(px, a.right() + 1, b.left() - 1, a | b, ground))) continue;
    // A sign alone ("+", "-") has no baseline of its own: its rows lie within the row's letters'.
    const bool loneSign = within && ((before.parts.size() == 1 && a.height() < b.height()) ||
                                     (line.parts.size() == 1 && b.height() < a.height()));
    lines[i].continuesRow = ((oneBaseline && high * 10 <= low * 14) || loneSign) && gap <= kJoinedCellGap * high;
    lines[i].farOnRow = !lines[i].continuesRow && !acrossFill && CorrectionRules::on(CorrectionRule::TerminalRows);
  }
}

void noteBarsBefore(const Pixels& px, std::vector<TextLine>& lines, const std::vector<QRect>& bars) {
  for (size_t i = 0; i < lines.size(); ++i) {
    TextLine& line = lines[i];
    const QRect& box = line.box;
    const int h = box.height();
    const bool rowGoesOn = i > 0 && (line.continuesRow || line.farOnRow);
    const int from = rowGoesOn ? lines[i - 1].box.right() + 1 : box.left() - 3 * h;
    std::optional<QRgb> ground;  // the line's, counted only for a bar that stands before it
    for (const QRect& bar : bars) {
      // In the letters' rows, nearly as tall as they are, and no piece of a grid's rule.
      if (bar.left() < from || bar.right() >= box.left() || !standsInRowsOf(bar, box) || bar.height() * 5 < h * 4) continue;
      if (!ground) ground = backgroundOf(px, box);
      if (meetsCrossingRule(px, bar, *ground)) continue;
      if (std::none_of(lines.begin(), lines.end(), [&](const TextLine& l) { return l.box.contains(bar); })) {
        line.barsBefore.push_back(bar);
      }
    }
    std::sort(line.barsBefore.begin(), line.barsBefore.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  }
}

}  // namespace vm::screentext
