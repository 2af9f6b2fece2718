#include "screentext/FilledGrounds.h"

#include "screentext/LineBackground.h"

#include <algorithm>
#include <optional>

namespace vm::screentext {
namespace {

// A box this tall at least holds a letter with room around it; its top row this long at least.
constexpr int kLeastFillHeight = 8;
constexpr int kLeastFillWidth = 12;

// Shares (%) of an outline's pixels that must show the fill's colour, and of the pixels around it
// another ground: a glyph touching the side, or a neighbour's edge, costs a few.
constexpr int kOutlineShare = 90;

// A pixel of the fill's colour (a flat ground's leeway), and one of another ground.
bool ofFillColour(QRgb pixel, QRgb fill) { return channelDistance(pixel, fill) <= kFlatContrast; }
bool offFillColour(QRgb pixel, QRgb fill) { return channelDistance(pixel, fill) > kEdgeContrast; }

// Whether at least kOutlineShare % of the pixels of row `y` from `x0` to `x1` are of `colour` (or,
// when `ofColour` is false, of another ground).
bool rowMostly(const Pixels& px, int y, int x0, int x1, QRgb colour, bool ofColour) {
  int count = 0;
  for (int x = x0; x <= x1; ++x) count += ofColour ? ofFillColour(px.at(x, y), colour) : offFillColour(px.at(x, y), colour);
  return count * 100 >= (x1 - x0 + 1) * kOutlineShare;
}

// The box whose top row is the run `x0`..`x1` of row `top` in `colour`, when one is: its sides run
// down in that colour beside another ground to a row above another ground. Glyphs set flush in
// their cells touch a side on a few rows (an "r"'s arm, an "f"'s bar).
std::optional<QRect> boxBelow(const Pixels& px, int top, int x0, int x1, QRgb colour) {
  if (top == 0 || !rowMostly(px, top - 1, x0, x1, colour, false)) return std::nullopt;
  constexpr int kMostMissesInARow = 3;  // more, and the box has ended without a bottom
  int misses = 0, missesInARow = 0;
  for (int y = top + 1; y + 1 < px.height() && y - top < kMaxLineHeight; ++y) {
    const bool sides = ofFillColour(px.at(x0, y), colour) && ofFillColour(px.at(x1, y), colour) &&
                       offFillColour(px.at(x0 - 1, y), colour) && offFillColour(px.at(x1 + 1, y), colour);
    missesInARow = sides ? 0 : missesInARow + 1;
    misses += !sides;
    if (missesInARow >= kMostMissesInARow) return std::nullopt;
    // The bottom row may hold a glyph's foot (an underscore in the cell's last row).
    if (sides && y - top + 1 >= kLeastFillHeight && rowMostly(px, y + 1, x0, x1, colour, false)) {
      if (misses * 100 > (y - top + 1) * (100 - kOutlineShare) * 2) return std::nullopt;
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
  return fillLike * 2 >= area && other >= kLeastFillHeight && other * 50 >= area && lineBands <= 1;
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

}  // namespace

std::vector<QRect> filledGrounds(const Pixels& px) {
  std::vector<QRect> fills;
  const int w = px.width(), h = px.height();
  for (int y = 1; y + kLeastFillHeight < h; ++y) {
    // Runs of one flat colour, each with another ground on both sides.
    for (int x0 = 1; x0 + 1 < w;) {
      const QRgb colour = px.at(x0, y);
      int x1 = x0;
      while (x1 + 2 < w && ofFillColour(px.at(x1 + 1, y), colour)) ++x1;
      if (x1 - x0 + 1 >= kLeastFillWidth && offFillColour(px.at(x0 - 1, y), colour) && offFillColour(px.at(x1 + 1, y), colour)) {
        const auto box = boxBelow(px, y, x0, x1, colour);
        // Wider than tall by half at least: a word's box, not a check box or a radio button.
        if (box && box->width() * 2 >= box->height() * 3 && holdsTextLine(px, *box, colour) && !insideAFrame(px, *box, colour)) {
          fills.push_back(*box);
        }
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

int fillHolding(const QRect& part, const std::vector<QRect>& fills) {
  for (size_t i = 0; i < fills.size(); ++i) {
    if (fills[i].adjusted(-1, -1, 1, 1).contains(part)) return int(i);
  }
  return -1;
}

}  // namespace vm::screentext
