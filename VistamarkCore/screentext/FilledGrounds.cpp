#include "screentext/FilledGrounds.h"

#include "screentext/CorrectionRules.h"
#include "screentext/LineBackground.h"

#include <algorithm>
#include <optional>

namespace vm::screentext {
namespace {

// A box this tall at least holds a letter with room around it; its top row this long at least.
constexpr int kLeastFillHeight = 8;
constexpr int kLeastFillWidth = 5;
constexpr int kLeastWordBoxWidth = 12;
constexpr int kMostCellWidth = 48;

// Shares (%) of an outline's pixels that must show the fill's colour, and of the pixels around it
// another ground: a glyph touching the side, or a neighbour's edge, costs a few.
constexpr int kOutlineShare = 90;

// A pixel of the fill's colour (a flat ground's leeway), and one of another ground.
bool ofFillColour(QRgb pixel, QRgb fill) { return channelDistance(pixel, fill) <= kFlatContrast; }
bool offFillColour(QRgb pixel, QRgb fill) { return channelDistance(pixel, fill) > kEdgeContrast; }

// Whether (x, y) ends a box of `colour` beside it: another ground, or the picture's edge (a window
// captured alone whose highlighted row header starts at its first column).
bool besideBox(const Pixels& px, int x, int y, QRgb colour) {
  return !insidePicture(x, y, px.width(), px.height()) || offFillColour(px.at(x, y), colour);
}
bool ofColourAt(const Pixels& px, int x, int y, QRgb colour) {
  return insidePicture(x, y, px.width(), px.height()) && ofFillColour(px.at(x, y), colour);
}

// Whether at least kOutlineShare % of the pixels of row `y` from `x0` to `x1` are of `colour` (or,
// when `ofColour` is false, of another ground).
bool rowMostly(const Pixels& px, int y, int x0, int x1, QRgb colour, bool ofColour) {
  int count = 0;
  for (int x = x0; x <= x1; ++x) count += ofColour ? ofFillColour(px.at(x, y), colour) : offFillColour(px.at(x, y), colour);
  return count * 100 >= (x1 - x0 + 1) * kOutlineShare;
}

// Whether row `y` holds, beside a box over the columns `x0`..`x1`, another box of its `colour` that
// touches it: that colour over half of those columns at least, running on past one of its sides
// (search matches on consecutive lines at other columns meet at a corner).
bool otherBoxAt(const Pixels& px, int y, int x0, int x1, QRgb colour) {
  if (y < 0 || y >= px.height()) return false;
  int ofColour = 0;
  for (int x = x0; x <= x1; ++x) ofColour += ofFillColour(px.at(x, y), colour);
  return ofColour * 2 >= x1 - x0 + 1 && (ofColourAt(px, x0 - 1, y, colour) || ofColourAt(px, x1 + 1, y, colour));
}

// Whether the row next to a box's edge row `y` (`beyond`) ends the box there: another ground, or
// another box of its colour touching it, where the edge row is the box's colour throughout.
bool endsBox(const Pixels& px, int y, int beyond, int x0, int x1, QRgb colour) {
  return rowMostly(px, beyond, x0, x1, colour, false) ||
         (otherBoxAt(px, beyond, x0, x1, colour) && rowMostly(px, y, x0, x1, colour, true));
}

// The box whose top row is the run `x0`..`x1` of row `top` in `colour`, when one is: its sides run
// down in that colour beside another ground to a row above another ground. Glyphs set flush in
// their cells touch a side on a few rows (an "r"'s arm, an "f"'s bar).
// A cell's glyph fills its width: its strokes may cover both sides over most of the cell's rows
// ("#", "m", "W"); the cell is then told by its top and bottom rows and the ground beside it.
std::optional<QRect> boxBelow(const Pixels& px, int top, int x0, int x1, QRgb colour, bool cell) {
  if (top == 0 || !endsBox(px, top, top - 1, x0, x1, colour)) return std::nullopt;
  const int kMostMissesInARow = cell ? x1 - x0 + 1 : 3;  // more, and the box has ended without a bottom
  const int missShare = cell ? 50 : (100 - kOutlineShare) * 2;
  int misses = 0, missesInARow = 0;
  for (int y = top + 1; y + 1 < px.height() && y - top < kMaxLineHeight; ++y) {
    // A word's first or last letter flush against its side covers that side alone ("H" of "Help"),
    // in its ink: a side that turns into the ground beside it is a stroke's end, not a box's.
    const bool left = ofFillColour(px.at(x0, y), colour), right = ofFillColour(px.at(x1, y), colour);
    auto inked = [&](int x, int beside) {
      return insidePicture(beside, y, px.width(), px.height()) && channelDistance(px.at(x, y), px.at(beside, y)) > kFlatContrast;
    };
    const bool sides = (cell || (left && right) || (left && inked(x1, x1 + 1)) || (right && inked(x0, x0 - 1))) &&
                       besideBox(px, x0 - 1, y, colour) && besideBox(px, x1 + 1, y, colour);
    missesInARow = sides ? 0 : missesInARow + 1;
    misses += !sides;
    if (missesInARow >= kMostMissesInARow) return std::nullopt;
    // The bottom row may hold a glyph's foot (an underscore in the cell's last row).
    // A cell's bottom is a run of its colour, as its top: a glyph's bar across it is ground below.
    if (sides && y - top + 1 >= kLeastFillHeight && endsBox(px, y, y + 1, x0, x1, colour) &&
        (!cell || rowMostly(px, y, x0, x1, colour, true))) {
      if (misses * 100 > (y - top + 1) * missShare) return std::nullopt;
      return QRect(QPoint(x0, top), QPoint(x1, y));
    }
  }
  return std::nullopt;
}

// Whether the box `fill` of `colour` holds a line of text: most of its inside is its colour, and
// something else stands on it (not a solid swatch or a cursor) in no more than one band of rows as
// tall as a line (an underscore drawn apart below the letters, an "i"'s dot, are flatter). A
// window's or a panel's face holds lines apart: its sides are the business of the steps that find
// frames and window edges.
bool holdsTextLine(const Pixels& px, const QRect& fill, QRgb colour) {
  const QRect inside = fill.adjusted(1, 1, -1, -1);
  int fillLike = 0, other = 0, bandRows = 0, lineBands = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    int otherInRow = 0;
    for (int x = inside.left(); x <= inside.right(); ++x) {
      fillLike += ofFillColour(px.at(x, y), colour);
      otherInRow += offFillColour(px.at(x, y), colour);
    }
    other += otherInRow;
    bandRows = otherInRow > 0 ? bandRows + 1 : 0;
    lineBands += bandRows == kMinLineHeight;
  }
  const int area = inside.width() * inside.height();
  // A small font's glyph covers more of its one cell than a word does of its box.
  const int fillShare = isOneCell(fill) ? 40 : 50;
  return fillLike * 100 >= area * fillShare && other >= kLeastFillHeight && other * 50 >= area && lineBands <= 1;
}

// Whether the box `fill` of `colour` is the inside of a frame: a line or two of another colour
// around it with its own colour again beyond (a text field's border, an Athena widget's), which
// the frame's steps handle (WidgetFrames). A box of its own has another ground all around.
bool insideAFrame(const Pixels& px, const QRect& fill, QRgb colour) {
  for (const int d : {2, 3}) {
    // The ring `d` pixels out from the fill.
    const std::vector<QRgb> ring = pixelsAround(px, fill.adjusted(1 - d, 1 - d, d - 1, d - 1));
    const auto ofColour = std::count_if(ring.begin(), ring.end(), [&](QRgb p) { return ofFillColour(p, colour); });
    if (!ring.empty() && ofColour * 2 >= qsizetype(ring.size())) return true;
  }
  return false;
}

// Whether the one-cell box `cell` stands in its row as a terminal's cell does: the ink in the cells
// beside it (where there is any) lies within its rows and below its top row, which is the line's
// spacing. A bold capital ("B") looks like a box of its own with a letter inside; the letters beside
// it stand as high as it does. What stands above its top row (a title bar over an editor's first
// line) is another row's.
bool inARowOfCells(const Pixels& px, const QRect& cell) {
  // The row's ground: beside the cell's top row, which the line's spacing leaves clear (the row
  // above may be another row's box: an editor's title bar over a cursor on its first line).
  const QRgb colour = px.at(cell.left(), cell.top());
  QRgb ground = px.at(cell.right() + 1, cell.top());
  for (const QPoint beside : {QPoint(cell.left() - 1, cell.top()), QPoint(cell.left(), cell.top() - 1)}) {
    if (!offFillColour(ground, colour)) ground = px.at(beside.x(), beside.y());
  }
  const int w = cell.width();
  int top = INT32_MAX, bottom = INT32_MIN;
  for (const int from : {cell.left() - w, cell.right() + 1}) {
    for (int x = std::max(0, from); x < std::min(px.width(), from + w); ++x) {
      for (int y = std::max(0, cell.top()); y <= std::min(px.height() - 1, cell.bottom() + 2); ++y) {
        if (channelDistance(px.at(x, y), ground) <= kEdgeContrast) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  return top == INT32_MAX || (top > cell.top() && bottom <= cell.bottom());
}

// Wider than tall by half at least: a word's box, not a check box or a radio button.
bool wordBox(const QRect& box) { return box.width() >= kLeastWordBoxWidth && box.width() * 2 >= box.height() * 3; }

}  // namespace

std::vector<QRect> filledGrounds(const Pixels& px) {
  std::vector<QRect> fills;
  const int w = px.width(), h = px.height();
  for (int y = 1; y + kLeastFillHeight < h; ++y) {
    // Runs of one flat colour, each with another ground on both sides.
    for (int x0 = 0; x0 < w;) {
      const QRgb colour = px.at(x0, y);
      int x1 = x0;
      while (x1 + 1 < w && ofFillColour(px.at(x1 + 1, y), colour)) ++x1;
      if (x1 - x0 + 1 >= kLeastFillWidth && besideBox(px, x0 - 1, y, colour) && besideBox(px, x1 + 1, y, colour)) {
        auto boxOf = [&](bool cell) -> std::optional<QRect> {
          const auto box = boxBelow(px, y, x0, x1, colour, cell);
          if (!box || !(cell ? isOneCell(*box) && inARowOfCells(px, *box) : wordBox(*box)) ||
              !holdsTextLine(px, *box, colour) || insideAFrame(px, *box, colour)) {
            return std::nullopt;
          }
          return box;
        };
        const int width = x1 - x0 + 1;
        auto box = width >= kLeastWordBoxWidth ? boxOf(false) : std::nullopt;
        // A terminal's cells stand inside its padding, never at the picture's edge.
        const bool insideEdges = x0 > 0 && x1 + 1 < w;
        if (!box && insideEdges && width <= kMostCellWidth && CorrectionRules::on(CorrectionRule::ReversedCells)) box = boxOf(true);
        if (box) fills.push_back(*box);
      }
      x0 = x1 + 1;
    }
  }
  return fills;
}

void clearOutlines(std::vector<uint8_t>& edges, int w, const std::vector<QRect>& fills) {
  if (w <= 0) return;
  const int h = int(edges.size() / size_t(w));
  auto clear = [&](int x, int y) {
    if (insidePicture(x, y, w, h)) edges[size_t(y) * size_t(w) + size_t(x)] = 0;
  };
  for (const QRect& fill : fills) {
    for (int x = fill.left() - 1; x <= fill.right() + 1; ++x) {
      clear(x, fill.top() - 1);
      clear(x, fill.bottom());
    }
    for (int y = fill.top() - 1; y <= fill.bottom() + 1; ++y) {
      clear(fill.left() - 1, y);
      clear(fill.right(), y);
    }
  }
}

// Taller than wide by half, up to three times: one cell in reverse video (a block cursor standing on
// a letter, a key's number in a terminal's key bar).
bool isOneCell(const QRect& fill) { return fill.height() * 2 >= fill.width() * 3 && fill.height() <= fill.width() * 3; }

int fillHolding(const QRect& part, const std::vector<QRect>& fills) {
  for (size_t i = 0; i < fills.size(); ++i) {
    if (fills[i].adjusted(-1, -1, 1, 1).contains(part)) return int(i);
  }
  return -1;
}

std::vector<TextLine> withFillsApart(std::vector<TextLine> lines, const std::vector<QRect>& fills) {
  if (fills.empty()) return lines;
  return cutLines(std::move(lines), [&](const TextLine&, const TextLine& piece, const QRect& part) {
    return fillHolding(part, fills) != fillHolding(piece.parts.back(), fills) && part.left() > piece.box.right() &&
           !isBar(part) && !piece.onlyBars;
  });
}

bool inNextCells(const QRect& last, const QRect& first, int fillBefore, int fillAfter, const std::vector<QRect>& fills) {
  // The gap between the ink of `last` and the ink of `first` runs across the edges of their boxes:
  // a glyph's side bearing is a fifth of its row's height at most, a space's cell twice that.
  const int edgeAfterLast = fillBefore >= 0 ? fills[size_t(fillBefore)].right() : last.right();
  const int edgeBeforeFirst = fillAfter >= 0 ? fills[size_t(fillAfter)].left() : first.left();
  const int h = fills[size_t(fillBefore >= 0 ? fillBefore : fillAfter)].height();
  const int inLast = edgeAfterLast - last.right(), inFirst = first.left() - edgeBeforeFirst;
  const int between = edgeBeforeFirst - edgeAfterLast - 1;
  return between >= 0 && between <= 1 + (fillBefore < 0 || fillAfter < 0 ? h * 3 / 10 : 0) &&
         inLast * 4 <= h && inFirst * 4 <= h;
}

void takeReversedCells(std::vector<TextLine>& lines, const std::vector<QRect>& cells) {
  if (cells.empty()) return;
  for (TextLine& line : lines) {
    std::vector<uint8_t> taken(cells.size(), 0);
    for (const QRect& part : line.parts) {
      if (const int cell = fillHolding(part, cells); cell >= 0) taken[size_t(cell)] = 1;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
      if (taken[i]) line.reversedCells.push_back(cells[i]);
    }
  }
}

}  // namespace vm::screentext
