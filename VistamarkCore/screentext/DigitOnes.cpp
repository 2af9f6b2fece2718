#include "screentext/DigitOnes.h"

#include "screentext/SymbolMending.h"
#include "screentext/ScreenPixels.h"

#include <algorithm>

namespace vm::screentext {
namespace {

bool readAsStemLetter(const QString& text) {
  static const QString stems = QStringLiteral("lIi|!T");
  return text.size() == 1 && stems.contains(text.front());
}

// Whether the mark in `box` of `line` is a stem with a flag at its top-left: one stem, a short
// stroke joined to its left in its top third (and nothing right of it there), nothing beside it
// lower down but a foot reaching out on both sides in the bottom row.
bool flaggedStem(const QImage& line, const QRect& box) {
  const int height = box.height();
  if (height < 5 || box.width() < 2) return false;
  auto ink = [&](int x, int y) { return greyAt(line, x, y) < kInk; };
  // The stem: the one run of columns inked in half the rows or more, one of them in all but one
  // or two (antialiasing shares a stem between two columns).
  int stemLeft = -1, stemRight = -1;
  bool full = false;
  for (int x = box.left(); x <= box.right(); ++x) {
    int rows = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) rows += ink(x, y);
    if (2 * rows < height) continue;
    if (stemLeft >= 0 && x != stemRight + 1) return false;  // two stems: no 1
    if (stemLeft < 0) stemLeft = x;
    stemRight = x;
    full = full || rows >= height - 2;
  }
  if (!full || stemRight - stemLeft + 1 > 3) return false;
  auto leftOf = [&](int y) {
    for (int x = box.left(); x < stemLeft; ++x) {
      if (ink(x, y)) return true;
    }
    return false;
  };
  auto rightOf = [&](int y) {
    for (int x = stemRight + 1; x <= box.right(); ++x) {
      if (ink(x, y)) return true;
    }
    return false;
  };
  // A flag is short, joined to the stem in its row, and stands apart: a quote mark touching an l's
  // top is a stroke with another close before it.
  auto flag = [&](int y) {
    int x = stemLeft - 1;
    while (x >= box.left() && ink(x, y)) --x;
    if (x == stemLeft - 1 || stemLeft - 1 - x > 2) return false;
    for (int before = x; before >= std::max(0, x - 1); --before) {
      if (ink(before, y)) return false;
    }
    return true;
  };
  // The flag slopes down over the top third of the stem (two rows at 10 px).
  const int top = box.top(), bottom = box.bottom(), flagRows = std::max(2, height / 3);
  bool flagged = false;
  for (int y = top; y < top + flagRows; ++y) {
    if (leftOf(y) && !flag(y)) return false;
    if (rightOf(y)) return false;  // a t's bar, an f's hook
    flagged = flagged || flag(y);
  }
  if (!flagged) return false;
  // Nothing beside the stem lower down (the row over a foot may take some of its antialiasing).
  for (int y = top + flagRows; y < bottom - 1; ++y) {
    if (leftOf(y) || rightOf(y)) return false;
  }
  return leftOf(bottom) == rightOf(bottom);  // a foot, or nothing: an l's tail or a J's hook is one-sided
}

// The glyph of `letters` a symbol's box holds when it holds one glyph of one mark of the digits'
// height standing on the baseline; null otherwise.
const Glyph* digitHighGlyph(const std::vector<Glyph>& glyphs, const QRectF& box, const LineLetters& letters) {
  const Glyph* found = nullptr;
  for (const Glyph& g : glyphs) {
    const double centre = (g.box.left() + g.box.right() + 1) / 2.0;
    if (centre < box.left() - 1 || centre > box.right() + 1) continue;
    if (found) return nullptr;
    found = &g;
  }
  // Digits stand as high as capitals, at least two pixels above the x-height.
  if (!found || found->marks.size() != 1 || found->box.top() > letters.xHeightTop() - 2 ||
      found->box.bottom() != letters.baseline()) {
    return nullptr;
  }
  return found;
}

bool isDigit(const ScreenTextCorrection::Symbol& symbol) {
  return symbol.text.size() == 1 && symbol.text.front().isDigit();
}

// Whether a word of `words` other than the `own` one read a digit over `glyph` (the recognizer
// may read a glyph twice, the second time right: "Jul 1" with the l boxed over the 1).
bool readAsDigitElsewhere(const std::vector<ScreenTextCorrection::Word>& words, size_t own, const QRect& glyph) {
  const double centre = (glyph.left() + glyph.right() + 1) / 2.0;
  for (size_t w = 0; w < words.size(); ++w) {
    if (w == own) continue;
    for (const auto& s : words[w].symbols) {
      if (isDigit(s) && s.box.left() <= centre && s.box.right() >= centre) return true;
    }
  }
  return false;
}

}  // namespace

bool mendDigitOnes(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters) {
  if (letters.empty()) return false;
  bool changed = false;
  std::vector<ScreenTextCorrection::Word> mended;
  for (size_t w = 0; w < words.size(); ++w) {
    ScreenTextCorrection::Word word = words[w];
    const QString fromSymbols = word.spelled();
    if (std::none_of(word.symbols.begin(), word.symbols.end(), [](const auto& s) { return readAsStemLetter(s.text); })) {
      mended.push_back(std::move(word));
      continue;
    }
    const std::vector<Glyph> glyphs = letters.glyphsIn(word.box.adjusted(-1, 0, 1, 0), true);
    // The glyph of each symbol, when it is a flagged stem.
    std::vector<const Glyph*> ones(word.symbols.size(), nullptr);
    for (size_t k = 0; k < word.symbols.size() && fromSymbols == word.text; ++k) {
      const auto& symbol = word.symbols[k];
      if (!readAsStemLetter(symbol.text)) continue;
      const Glyph* glyph = digitHighGlyph(glyphs, symbol.box, letters);
      if (glyph && flaggedStem(letters.line(), glyph->box) && !readAsDigitElsewhere(words, w, glyph->box)) ones[k] = glyph;
    }
    // Each run of such symbols: a number when it stands alone, beside a digit or a sign, or apart
    // from the letters before it by a blank more than twice as wide as any between them (a word
    // space left out, "Decl"). A serif font's l has a flag too, but stands as close to the letters
    // before it as they stand to each other.
    size_t splitAt = 0;
    bool mendedHere = false;
    for (size_t a = 0; a < ones.size(); ++a) {
      if (!ones[a] || (a > 0 && ones[a - 1])) continue;
      size_t b = a;
      while (b < ones.size() && ones[b]) ++b;
      const bool afterLetter = a > 0 && !word.symbols[a - 1].text.isEmpty() && word.symbols[a - 1].text.back().isLetter();
      const bool beforeLetter = b < ones.size() && !word.symbols[b].text.isEmpty() && word.symbols[b].text.front().isLetter() &&
                                !readAsStemLetter(word.symbols[b].text);
      bool number = !afterLetter && !beforeLetter;
      number = number || (a > 0 && isDigit(word.symbols[a - 1])) || (b < ones.size() && isDigit(word.symbols[b]));
      if (!number && afterLetter && !beforeLetter && splitAt == 0) {
        // The blank before the run, against those between the glyphs before it.
        auto at = std::find_if(glyphs.begin(), glyphs.end(), [&](const Glyph& g) { return &g == ones[a]; });
        if (at != glyphs.begin() && at != glyphs.end()) {
          const int before = LineLetters::gap(*(at - 1), *at);
          int widest = -1;
          for (auto g = glyphs.begin(); g + 1 < at; ++g) widest = std::max(widest, LineLetters::gap(*g, *(g + 1)));
          if (before >= 2 && before > 2 * std::max(widest, 0) && at - glyphs.begin() >= 2) {
            number = true;
            splitAt = a;
          }
        }
      }
      if (!number) continue;
      for (size_t k = a; k < b; ++k) {
        word.symbols[k].text = QStringLiteral("1");
        word.symbols[k].alternatives.clear();
      }
      mendedHere = true;
    }
    changed = changed || mendedHere;
    auto rebuilt = [](ScreenTextCorrection::Word part, size_t from, size_t to) {
      part.symbols.assign(part.symbols.begin() + from, part.symbols.begin() + to);
      part.text.clear();
      part.box = QRectF();
      for (const auto& s : part.symbols) part.text += s.text, part.box |= s.box;
      return part;
    };
    if (splitAt > 0) {
      mended.push_back(rebuilt(word, 0, splitAt));
      mended.push_back(rebuilt(word, splitAt, word.symbols.size()));
    } else if (mendedHere) {
      word.text = word.spelled();
      mended.push_back(std::move(word));
    } else {
      mended.push_back(std::move(word));
    }
  }
  words = std::move(mended);
  return changed;
}

}  // namespace vm::screentext
