#pragma once
// The upright stem of a glyph ("l", "1", "I"): the columns inked in every row of its middle.
#include <QRect>

#include <algorithm>
#include <optional>

namespace vm::screentext {

struct GlyphStem {
  int left = 0, right = 0;             // its first and last column
  int middleTop = 0, middleBottom = 0;  // the rows it was found in
};

// The stem of the glyph in `box`, where `inked(x, y)` tells its ink: the columns inked in every row
// from a third of its height down to a quarter above its foot (arms and feet lie outside those
// rows); nothing when no column is.
template <class Inked>
std::optional<GlyphStem> glyphStemOf(const QRect& box, Inked inked) {
  GlyphStem stem{box.right() + 1, box.left() - 1, box.top() + box.height() / 3, box.bottom() - box.height() / 4};
  for (int x = box.left(); x <= box.right(); ++x) {
    bool full = true;
    for (int y = stem.middleTop; y <= stem.middleBottom && full; ++y) full = inked(x, y);
    if (full) stem.left = std::min(stem.left, x), stem.right = std::max(stem.right, x);
  }
  if (stem.left > stem.right) return std::nullopt;
  return stem;
}

}  // namespace vm::screentext
