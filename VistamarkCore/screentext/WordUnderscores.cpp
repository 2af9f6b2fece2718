#include "screentext/WordUnderscores.h"

#include "screentext/SymbolMending.h"
#include "screentext/ScreenPixels.h"

#include <algorithm>
#include <cmath>

namespace vm::screentext {
namespace {

// The darkest value of a mark's pixels in `line`.
int darkest(const QImage& line, const Mark& mark) {
  int least = 255;
  for (const QPoint& p : mark.pixels) least = std::min<int>(least, greyAt(line, p.x(), p.y()));
  return least;
}

// Whether `bar` is an underscore between glyphs `left` and `right` of a line.
bool underscoreBetween(const LineLetters& letters, const Mark& bar, const LineLetters::Glyph& left,
                       const LineLetters::Glyph& right) {
  const QRect& b = bar.box;
  // Flat, and low: from the baseline down into the descenders' rows.
  if (!letters.isLowBar(bar)) return false;
  if (b.bottom() > letters.baseline() + letters.capitals() / 2) return false;
  // Across most of the blank between the two glyphs (the sign's own sides show at its ends),
  // starting and ending under them at most.
  const int from = left.box.right() + 1, to = right.box.left() - 1;
  const int across = std::min(b.right(), to) - std::max(b.left(), from) + 1;
  if (to < from || across * 5 < (to - from + 1) * 3) return false;
  // Close to the letters on both sides: an underscore that starts a word after a word space
  // ("def __init__") leaves that space blank before it.
  const int loose = std::max(2, letters.capitals() / 4);
  if (b.left() - from > loose || to - b.right() > loose) return false;
  if (b.left() < left.box.left() || b.right() > right.box.right()) return false;
  // As dark as the letters' ink: a faint line (a field's border, a focus ring) is no sign. A bar
  // one row tall may be paler: an underscore set between two pixel rows is spread over both, and
  // the darker of them stays well under the letters' darkness.
  int letterInk = 255;
  for (const Mark* m : left.marks) letterInk = std::min(letterInk, darkest(letters.line(), *m));
  for (const Mark* m : right.marks) letterInk = std::min(letterInk, darkest(letters.line(), *m));
  return darkest(letters.line(), bar) <= letterInk + (b.height() == 1 ? 112 : 64);
}

// Whether a row low under the blank between two words, about column `between`, runs dark across
// it, as `underscoreBetween` asks of a mark: an underscore whose end touches the foot of a letter
// went into that letter's mark. The blank and the letters beside it are taken from the columns'
// ink on and above the baseline.
bool underscoreRowBetween(const LineLetters& letters, double between) {
  const QImage& line = letters.line();
  const int w = line.width();
  // Each column's darkest pixel on and above the baseline, worked out when first asked for.
  std::vector<int> known(static_cast<size_t>(w), -1);
  auto letterInk = [&](int x) {
    int& least = known[size_t(x)];
    if (least < 0) {
      least = 255;
      for (int y = std::max(0, letters.inkTop()); y <= letters.baseline(); ++y) least = std::min<int>(least, greyAt(line, x, y));
    }
    return least;
  };
  struct Columns {
    decltype(letterInk)& of;
    int operator[](size_t x) const { return of(int(x)); }
  } ink{letterInk};
  // The blank the words' boxes leave between them (a pixel or two off), and the letters beside it.
  const int guess = int(std::lround(between));
  int middle = -1;
  for (const int d : {0, 1, -1, 2, -2}) {
    const int x = guess + d;
    if (x > 0 && x < w - 1 && ink[size_t(x)] >= kInk) {
      middle = x;
      break;
    }
  }
  if (middle < 0) return false;
  int from = middle, to = middle;
  while (from > 0 && ink[size_t(from - 1)] >= kInk) --from;
  while (to + 1 < w && ink[size_t(to + 1)] >= kInk) ++to;
  if (from == 0 || to == w - 1) return false;
  int leftStart = from - 1, rightEnd = to + 1, dark = 255;
  while (leftStart > 0 && ink[size_t(leftStart - 1)] < kInk) --leftStart;
  while (rightEnd + 1 < w && ink[size_t(rightEnd + 1)] < kInk) ++rightEnd;
  for (int x = leftStart; x <= rightEnd; ++x) dark = std::min(dark, ink[size_t(x)]);
  const int loose = std::max(2, letters.capitals() / 4);
  const int centre = (from + to) / 2;
  for (int y = letters.baseline() + 1; y <= std::min(line.height() - 1, letters.baseline() + letters.capitals() / 2); ++y) {
    const GreyRow row = greyRow(line, y);
    if (row[centre] >= kInk) continue;
    int runLeft = centre, runRight = centre, least = row[centre];
    while (runLeft > 0 && row[runLeft - 1] < kInk) least = std::min<int>(least, row[--runLeft]);
    while (runRight + 1 < w && row[runRight + 1] < kInk) least = std::min<int>(least, row[++runRight]);
    const int across = std::min(runRight, to) - std::max(runLeft, from) + 1;
    if (across * 5 < (to - from + 1) * 3 || runLeft - from > loose || to - runRight > loose) continue;
    // No further than under the two letters beside the blank (an underline runs on under them).
    if (runLeft < leftStart || runRight > rightEnd) continue;
    if (least <= dark + 64) return true;
  }
  return false;
}

}  // namespace

bool restoreUnderscores(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters) {
  if (letters.empty() || letters.baseline() < 0) return false;
  bool changed = false;
  for (size_t i = 0; i + 1 < words.size();) {
    auto& a = words[i];
    const auto& b = words[i + 1];
    if (a.text.isEmpty() || b.text.isEmpty() || a.text.endsWith(QLatin1Char('_')) ||
        b.text.startsWith(QLatin1Char('_'))) {
      ++i;
      continue;
    }
    // The glyphs nearest the gap, without the bar itself (it may lie in either word's box).
    const auto before = letters.glyphsIn(a.box, true), after = letters.glyphsIn(b.box, true);
    bool joined = false;
    if (!before.empty() && !after.empty()) {
      // The last glyph of the one with letter height, the first of the other.
      auto tall = [&](const LineLetters::Glyph& g) { return g.box.top() <= letters.xHeightTop() + 1; };
      auto last = std::find_if(before.rbegin(), before.rend(), tall);
      auto first = std::find_if(after.begin(), after.end(), tall);
      if (last != before.rend() && first != after.end() && first->box.left() > last->box.right()) {
        for (const Mark& m : letters.marks()) {
          if (underscoreBetween(letters, m, *last, *first)) {
            joined = true;
            break;
          }
        }
      }
    }
    // (A bar in one mark with a letter is found by its row.)
    if (!joined && !a.box.isEmpty() && !b.box.isEmpty()) {
      joined = underscoreRowBetween(letters, (a.box.right() + b.box.left()) / 2);
    }
    if (!joined) {
      ++i;
      continue;
    }
    a.text += QLatin1Char('_') + b.text;
    a.confidence = std::min(a.confidence, b.confidence);
    a.box |= b.box;
    if (a.symbols.empty() || b.symbols.empty()) {
      a.symbols.clear();
    } else {
      ScreenTextCorrection::Symbol bar;
      bar.text = QStringLiteral("_");
      bar.confidence = std::min(a.confidence, b.confidence);
      bar.box = QRectF(a.symbols.back().box.right(), letters.baseline(), 1, 1);
      a.symbols.push_back(bar);
      a.symbols.insert(a.symbols.end(), b.symbols.begin(), b.symbols.end());
    }
    words.erase(words.begin() + long(i + 1));
    changed = true;
  }
  return changed;
}

}  // namespace vm::screentext
