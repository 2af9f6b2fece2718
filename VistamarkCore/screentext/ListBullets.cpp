#include "screentext/ListBullets.h"

#include "screentext/Ink.h"
#include "screentext/LineBackground.h"

#include <algorithm>
#include <optional>

namespace vm::screentext {
namespace {

// The band of a line's letters: from the top of its capitals and ascenders to its baseline.
struct Band {
  int top = 0, baseline = 0;
  int height() const { return baseline - top + 1; }
};

// The band of the ink of `parts`: the baseline is the lowest row still well filled with ink
// (below it only descenders reach), the top the highest row with ink.
std::optional<Band> bandOf(const Ink& ink, const std::vector<QRect>& parts) {
  QRect all;
  for (const QRect& p : parts) all |= p;
  if (all.isNull()) return std::nullopt;
  std::vector<int> rows(size_t(all.height()), 0);
  for (const QRect& p : parts) {
    for (int y = p.top(); y <= p.bottom(); ++y) {
      for (int x = p.left(); x <= p.right(); ++x) rows[size_t(y - all.top())] += ink.at(x, y);
    }
  }
  const int most = *std::max_element(rows.begin(), rows.end());
  if (most == 0) return std::nullopt;
  int top = all.top(), baseline = all.bottom();
  while (top < all.bottom() && rows[size_t(top - all.top())] == 0) ++top;
  while (baseline > top && rows[size_t(baseline - all.top())] * 100 < most * 35) --baseline;
  return Band{top, baseline};
}

// Whether the ink of `dot` is a list bullet before the letters of `band` that start at `next`
// (the left of the first word's ink).
bool isBullet(const Pixels& px, const Ink& ink, QRgb background, const QRect& dot, const Band& band, int next) {
  const QRect b = ink.bounds(dot);
  const int h = band.height();
  if (b.isNull() || h < 5) return false;
  const int size = std::max(b.width(), b.height());
  // About half the height of the lower-case letters (a third to two thirds of the capitals'), as
  // wide as tall.
  if (size < 3 || size * 10 < h * 3 || size * 10 > h * 7) return false;
  if (std::abs(b.width() - b.height()) > std::max(1, size / 4)) return false;
  // Floating: clear of the baseline (a full stop, an "o" sit on it) and of the capitals' top.
  if (b.bottom() > band.baseline - std::max(1, (h + 3) / 5) || b.top() < band.top + std::max(1, h / 5)) return false;
  // Alone before the word, a space or so from it.
  const int gap = next - b.right() - 1;
  if (gap < 2 || gap > 2 * h) return false;
  // Filled (strongest in its middle, where an "o" shows the ground) and round (its corners faint).
  auto strength = [&](int x, int y) { return channelDistance(px.at(x, y), background); };
  int strongest = 0;
  for (int y = b.top(); y <= b.bottom(); ++y) {
    for (int x = b.left(); x <= b.right(); ++x) strongest = std::max(strongest, strength(x, y));
  }
  int middle = INT32_MAX;
  for (const int y : {(b.top() + b.bottom()) / 2, (b.top() + b.bottom() + 1) / 2}) {
    for (const int x : {(b.left() + b.right()) / 2, (b.left() + b.right() + 1) / 2}) middle = std::min(middle, strength(x, y));
  }
  if (middle * 10 < strongest * 6) return false;
  // Filled across its middle rows: an asterisk's spokes leave ground between them.
  int across = 0, filled = 0;
  for (int y = b.top() + b.height() / 3; y <= b.bottom() - b.height() / 3; ++y) {
    for (int x = b.left() + 1; x < b.right(); ++x) ++across, filled += strength(x, y) * 2 >= strongest;
  }
  if (filled * 10 < across * 8) return false;
  // (Drawn off the pixel grid a small dot may fill a corner nearly as much as its middle; its
  // column is still fainter there than at the dot's middle row, where a square's is as strong.)
  const int middleRow = (b.top() + b.bottom()) / 2;
  int fullCorners = 0;
  for (const int y : {b.top(), b.bottom()}) {
    for (const int x : {b.left(), b.right()}) {
      fullCorners += strength(x, y) * 10 > strongest * 7 && strength(x, y) * 10 > strength(x, middleRow) * 9;
    }
  }
  return fullCorners <= 1;
}

// The parts of `line` from the left.
std::vector<QRect> leftToRight(const TextLine& line) {
  std::vector<QRect> parts = line.parts;
  std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  return parts;
}

// `line` without `dot` among its parts, the bullet `bullet` noted.
TextLine withBullet(const TextLine& line, const QRect& dot, const QRect& bullet) {
  TextLine kept;
  for (const QRect& p : line.parts) {
    if (p != dot) kept.add(p);
  }
  kept.bullet = bullet;
  return kept;
}

// Whether `dot` (its ink measured against the ground of `box`) is a bullet before the parts
// `words`; `bullet` gets its ink.
bool bulletBefore(const Pixels& px, const QRect& dot, const std::vector<QRect>& words, QRect* bullet) {
  if (words.empty()) return false;
  // Cheaply first: a dot is a small, squarish part, shorter than the first word.
  if (dot.width() * 2 > dot.height() * 3 || dot.height() * 2 > dot.width() * 3 || dot.height() >= words.front().height()) {
    return false;
  }
  QRect box = dot;
  for (const QRect& w : words) box |= w;
  const QRgb background = backgroundOf(px, box);
  const Ink ink(px, box.adjusted(-1, -1, 1, 1) & QRect(0, 0, px.width(), px.height()), background);
  const std::optional<Band> band = bandOf(ink, words);
  if (!band) return false;
  const QRect first = ink.bounds(words.front());
  if (first.isNull() || first.height() * 2 < band->height()) return false;
  if (!isBullet(px, ink, background, dot, *band, first.left())) return false;
  *bullet = ink.bounds(dot);
  return true;
}

}  // namespace

void takeListBullets(const Pixels& px, std::vector<TextLine>& lines) {
  std::vector<uint8_t> gone(lines.size(), 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    TextLine& line = lines[i];
    if (gone[i] || !line.bullet.isNull()) continue;
    std::vector<QRect> parts = leftToRight(line);
    QRect bullet;
    if (parts.size() >= 2) {
      const QRect dot = parts.front();
      parts.erase(parts.begin());
      if (bulletBefore(px, dot, parts, &bullet)) {
        line = withBullet(line, dot, bullet);
        continue;
      }
    }
    // A dot found as a line of its own: the bullet of the nearest line right of it on its row.
    if (line.parts.size() != 1) continue;
    const QRect dot = line.parts.front();
    int nearest = -1;
    for (size_t j = 0; j < lines.size(); ++j) {
      const QRect& b = lines[j].box;
      if (j == i || gone[j] || b.left() <= dot.right() || b.top() > dot.top() || b.bottom() < dot.bottom()) continue;
      if (nearest < 0 || b.left() < lines[size_t(nearest)].box.left()) nearest = int(j);
    }
    if (nearest < 0 || !lines[size_t(nearest)].bullet.isNull()) continue;
    TextLine& words = lines[size_t(nearest)];
    if (bulletBefore(px, dot, leftToRight(words), &bullet)) {
      words.bullet = bullet;
      gone[i] = 1;
    }
  }
  std::vector<TextLine> kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!gone[i]) kept.push_back(std::move(lines[i]));
  }
  lines = std::move(kept);
}

}  // namespace vm::screentext
