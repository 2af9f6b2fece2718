#include "screentext/DottedLetters.h"

#include "screentext/SymbolMending.h"
#include "screentext/ScreenPixels.h"

#include <algorithm>
#include <cmath>

namespace vm::screentext {
namespace {

bool thinUpright(const Mark& mark) {
  return mark.box.width() <= 3 && mark.box.height() >= 3 * mark.box.width();
}

// Whether the ink of an upright stroke is even from top to bottom: no row between its ends much
// lighter than the stroke. A dot set close over its stem leaves a lighter row between them, which
// the antialiasing may have made dark enough to join them into one mark.
bool evenStem(const QImage& line, const QRect& stem) {
  if (stem.isEmpty()) return false;
  std::vector<int> rows;  // each row's darkest pixel, as darkness
  for (int y = stem.top(); y <= stem.bottom(); ++y) {
    const GreyRow row = greyRow(line, y);
    rows.push_back(255 - *std::ranges::min_element(row.span(stem.left(), stem.right() + 1)));
  }
  const int strongest = *std::max_element(rows.begin(), rows.end());
  for (size_t i = 1; i + 1 < rows.size(); ++i) {
    if (rows[i] * 5 < strongest * 4) return false;
  }
  return true;
}

// Whether any faint ink lies over or under `stem`'s columns within a few rows: a dot too pale to
// count as a mark of its own. With `alone` (the stem is a glyph of its own), pale ink in its own
// columns right over its top, when that stands as high as the capitals, is its antialiased end:
// a dot would stand over a stem of the x-height.
bool inkAboveOrBelow(const LineLetters& letters, const QRect& stem, bool alone = false) {
  const QImage& line = letters.line();
  auto faintRow = [&](int y) { return faintInkIn(line, QRect(stem.left() - 1, y, stem.width() + 2, 1)); };
  const bool tall = alone && stem.top() <= letters.inkTop();
  auto beside = [&](int y) {
    return faintInkIn(line, QRect(stem.left() - 1, y, 1, 1)) || faintInkIn(line, QRect(stem.right() + 1, y, 1, 1));
  };
  for (int d = 1; d <= 3; ++d) {
    const bool above = d == 1 && tall ? beside(stem.top() - 1) : faintRow(stem.top() - d);
    if (above || faintRow(stem.bottom() + d)) return true;
  }
  return false;
}

// Whether a glyph has a dot of its own: a small mark above or below other ink of the glyph, or
// above the x-height over ink that touches the next letter (an "i", a "j", a "!"; or an accent).
bool dottedGlyph(const Glyph& glyph, int xHeightTop) {
  for (const Mark* dot : glyph.marks) {
    if (dot->box.width() > 3 || dot->box.height() > 3) continue;
    if (dot->box.bottom() < xHeightTop && glyph.marks.size() > 1) return true;
    for (const Mark* other : glyph.marks) {
      if (dot->box.bottom() < other->box.top() || dot->box.top() > other->box.bottom()) return true;
    }
  }
  return false;
}

// Whether a glyph is a stem no taller than the x-height under faint ink: an "i" whose dot is too
// pale to be a mark.
bool paleDottedStem(const LineLetters& letters, const Glyph& glyph) {
  if (glyph.marks.size() != 1 || !thinUpright(*glyph.marks.front()) || glyph.box.top() < letters.xHeightTop() - 1) {
    return false;
  }
  return faintInkIn(letters.line(), QRect(QPoint(glyph.box.left() - 1, letters.inkTop()), QPoint(glyph.box.right() + 1, glyph.box.top() - 2)));
}

// Whether a glyph is a stem rising above the x-height with a lighter band below its top: an "i"
// whose dot touches its stem (bold text), the dot joined by antialiasing.
bool touchingDotStem(const LineLetters& letters, const Glyph& glyph) {
  if (glyph.marks.size() != 1 || !thinUpright(*glyph.marks.front())) return false;
  const QRect& stem = glyph.box;
  if (stem.top() >= letters.xHeightTop() - 1 || std::abs(stem.bottom() - letters.baseline()) > 1) return false;
  return !evenStem(letters.line(), stem);
}

// The column of a stem from `top` to the baseline inside `box` of a one-mark glyph whose other
// ink lies in the boxes of the symbols read beside it (`before`, `after`; a null box holds
// nothing): at 10 px an "l" may touch both ("rl+" in "Ctrl+", the r's arm and the plus's bar).
// -1 when there is none.
int stemColumnAmongNeighbours(const LineLetters& letters, const Glyph& glyph, const QRectF& box, int top,
                              const QRectF& before, const QRectF& after) {
  if (glyph.marks.size() != 1 || glyph.box.top() > top || glyph.box.bottom() != letters.baseline()) return -1;
  const QImage& line = letters.line();
  // A pixel off, as the recognizer's boxes often are.
  auto inside = [](int x, const QRectF& r) { return !r.isNull() && x + 2 > r.left() && x < r.right() + 2; };
  for (int x = std::max(glyph.box.left(), int(std::floor(box.left()))); x <= std::min(glyph.box.right(), int(box.right())); ++x) {
    bool full = true;
    for (int y = glyph.box.top(); full && y <= glyph.box.bottom(); ++y) full = greyAt(line, x, y) < kInk;
    if (!full) continue;
    // The rest of the mark, beside the stem's column and the next (a stem may share two), is theirs.
    bool rest = true;
    for (const QPoint& p : glyph.marks.front()->pixels) {
      if (std::abs(p.x() - x) <= 1) continue;
      rest = rest && (p.x() < x ? inside(p.x(), before) : inside(p.x(), after));
    }
    if (rest) return x;
  }
  return -1;
}

bool overlaps(const QRectF& box, const QRect& glyph) {
  return glyph.left() < box.right() && glyph.right() + 1 > box.left();
}

// Whether a symbol as read may have a dot or an accent of its own.
bool readDotted(const QString& text) {
  static const QString dotted = QStringLiteral("ij!?:;");
  return text.size() == 1 && (dotted.contains(text.front()) || text.front().unicode() > 0x7f);
}

// The dot of an "i" in `glyph`: a small mark above the x-height, a blank row under it, over a stem
// of ink from the x-height down to the baseline (the stem may touch the next letter, "it"). Null when there is none.
const Mark* iDotOf(const LineLetters& letters, const Glyph& glyph) {
  if (glyph.marks.size() < 2) return nullptr;
  const QImage& line = letters.line();
  for (const Mark* dot : glyph.marks) {
    if (dot->box.width() > 3 || dot->box.height() > 3 || dot->box.bottom() >= letters.xHeightTop() - 1) continue;
    // Apart from the stem by a blank row: the top of a "t" is joined to its stem by fainter ink.
    bool apart = false;
    for (int y = dot->box.bottom() + 1; y < letters.xHeightTop() && !apart; ++y) {
      apart = true;
      for (int x = dot->box.left(); x <= dot->box.right(); ++x) apart = apart && greyAt(line, x, y) >= kFaintInk;
    }
    if (!apart) continue;
    for (int x = dot->box.left(); x <= dot->box.right(); ++x) {
      bool stem = letters.baseline() - letters.xHeightTop() >= 3;
      for (int y = letters.xHeightTop(); stem && y <= letters.baseline(); ++y) stem = greyAt(line, x, y) < kInk;
      if (stem) return dot;
    }
  }
  return nullptr;
}

}  // namespace

bool restoreDottedLetters(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters) {
  if (letters.empty() || letters.xHeightTop() - letters.inkTop() < 2) return false;
  bool changed = false;
  for (auto& word : words) {
    const QString fromSymbols = word.spelled();
    if (word.symbols.empty() || fromSymbols != word.text) continue;
    std::vector<const Mark*> dots;
    for (const Glyph& g : letters.glyphsIn(word.box.adjusted(-1, 0, 1, 0), true)) {
      if (dottedGlyph(g, letters.xHeightTop()) || paleDottedStem(letters, g)) dots.push_back(iDotOf(letters, g));
    }
    const auto read = std::count_if(word.symbols.begin(), word.symbols.end(),
                                    [](const auto& s) { return readDotted(s.text); });
    // One dot more than the word was read with, over a stem of an "i" of its own.
    if (qsizetype(dots.size()) != read + 1) continue;
    std::vector<const Mark*> unread;
    for (const Mark* dot : dots) {
      if (!dot) continue;
      // (A neighbouring word's box may reach over this one's glyphs: its symbols explain dots too.)
      const bool explained = std::any_of(words.begin(), words.end(), [&](const auto& w) {
        return std::any_of(w.symbols.begin(), w.symbols.end(), [&](const auto& s) {
          return readDotted(s.text) && dot->box.right() >= s.box.left() - 1 && dot->box.left() <= s.box.right() + 1;
        });
      });
      if (!explained) unread.push_back(dot);
    }
    if (unread.size() != 1) continue;
    // The "i" goes before the symbol the recognizer began at the dot, or after the one symbol whose
    // box ends over it ("Fr" with the i's stem touching the r).
    const QRect& dot = unread.front()->box;
    auto at = std::find_if(word.symbols.begin(), word.symbols.end(), [&](const auto& s) {
      return std::abs(s.box.left() - dot.left()) <= 1.5;
    });
    if (at == word.symbols.end()) {
      auto over = [&](const auto& s) { return s.box.left() <= dot.left() && s.box.right() + 1 >= dot.right(); };
      const auto first = std::find_if(word.symbols.begin(), word.symbols.end(), over);
      if (first == word.symbols.end() || std::count_if(word.symbols.begin(), word.symbols.end(), over) != 1 ||
          first->box.right() - 3 > dot.left()) {
        continue;
      }
      at = first + 1;
    }
    const auto& beside = at == word.symbols.end() ? word.symbols.back() : *at;
    if (beside.text.isEmpty() || !beside.text.front().isLetter()) continue;
    ScreenTextCorrection::Symbol added = beside;
    added.text = QStringLiteral("i");
    added.alternatives.clear();
    word.symbols.insert(at, added);
    word.text = word.spelled();
    changed = true;
  }
  return changed;
}

bool mendDottedLetters(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters) {
  // Letters without ascenders must stand clearly lower than those with.
  if (letters.empty() || letters.xHeightTop() - letters.inkTop() < 2) return false;
  const int ascenders = letters.inkTop() + (letters.xHeightTop() - letters.inkTop()) / 3;
  auto plainStem = [&](const Glyph& glyph) {
    if (glyph.marks.size() != 1 || !thinUpright(*glyph.marks.front())) return false;
    const QRect& stem = glyph.box;
    return stem.top() <= ascenders && stem.bottom() == letters.baseline() && evenStem(letters.line(), stem) &&
           !inkAboveOrBelow(letters, stem, true);
  };
  bool changed = false;
  for (auto& word : words) {
    const QString fromSymbols = word.spelled();
    if (word.symbols.empty() || fromSymbols != word.text) continue;
    // The recognizer places a symbol's box from where it met the glyph to where it met the next, at
    // times a glyph off: the word's dotted letters as read are checked against its dotted glyphs as
    // a whole, and only more read than drawn are looked at.
    const std::vector<Glyph> glyphs = letters.glyphsIn(word.box.adjusted(-1, 0, 1, 0), true);
    auto dotted = [&](const Glyph& g) {
      return dottedGlyph(g, letters.xHeightTop()) || paleDottedStem(letters, g) || touchingDotStem(letters, g);
    };
    const auto drawn = std::count_if(glyphs.begin(), glyphs.end(), dotted);
    std::vector<size_t> read;
    for (size_t k = 0; k < word.symbols.size(); ++k) {
      const QString& t = word.symbols[k].text;
      const bool afterF = k > 0 && word.symbols[k - 1].text == QLatin1String("f");
      if ((t == QLatin1String("i") || t == QLatin1String("j") || t == QLatin1String("!")) && !afterF) read.push_back(k);
    }
    if (qsizetype(read.size()) <= drawn) continue;
    // A stem touching the glyphs read beside the symbol ("rl+" at 10 px: the r's arm and the plus's
    // bar run into the l).
    auto stemTouchingNeighbours = [&](const Glyph& g, size_t k) {
      const QRectF before = k > 0 ? word.symbols[k - 1].box : QRectF();
      // Ink after the stem only where a sign was read: a letter's stem joined to it is that letter's
      // ("ib" touching at 10 px makes one stem of the i and the b).
      const bool signAfter = k + 1 < word.symbols.size() && word.symbols[k + 1].text.size() == 1 &&
                             !word.symbols[k + 1].text.front().isLetterOrNumber();
      const QRectF after = signAfter ? word.symbols[k + 1].box : QRectF();
      const int x = stemColumnAmongNeighbours(letters, g, word.symbols[k].box, ascenders, before, after);
      const QRect stem(x, g.box.top(), 1, g.box.height());
      return x >= 0 && evenStem(letters.line(), stem) && !inkAboveOrBelow(letters, stem);
    };
    // A symbol whose box holds one plain stem (or else one touching its neighbours) and no dotted glyph.
    std::vector<size_t> stems;
    for (size_t k : read) {
      const QRectF& box = word.symbols[k].box;
      int plain = 0, touching = 0;
      bool dot = false, readAsStem = false;
      for (const Glyph& g : glyphs) {
        if (!overlaps(box, g.box)) continue;
        dot = dot || dotted(g);
        if (plainStem(g)) {
          ++plain;
        } else if (stemTouchingNeighbours(g, k)) {
          ++touching;  // counted only where no plain stem is
        } else {
          continue;
        }
        // A stem another symbol of the word was read as ("Willa" boxed a glyph off) is that one's.
        for (size_t j = 0; j < word.symbols.size(); ++j) {
          const QString& t = word.symbols[j].text;
          const bool stemLetter = t == QLatin1String("l") || t == QLatin1String("I") || t == QLatin1String("|");
          readAsStem = readAsStem || (j != k && stemLetter && overlaps(word.symbols[j].box, g.box));
        }
      }
      if (plain == 0) plain = touching;
      if (plain == 1 && !dot && !readAsStem && word.symbols[k].text != QLatin1String("j")) stems.push_back(k);
    }
    if (stems.empty() || qsizetype(stems.size()) > qsizetype(read.size()) - drawn) continue;
    // At these sizes a capital I is the same bar as an l: one starting a word before small letters,
    // or after a sign and before none ("Ctrl+I"), is the capital.
    auto letterAt = [&](size_t k) { return k < word.symbols.size() && !word.symbols[k].text.isEmpty() &&
                                           word.symbols[k].text.front().isLetter(); };
    for (size_t k : stems) {
      const bool afterLetter = k > 0 && letterAt(k - 1);
      const bool beforeSmall = letterAt(k + 1) && word.symbols[k + 1].text.front().isLower();
      const bool capital = !afterLetter && (k == 0 || !letterAt(k + 1)) && (beforeSmall || !letterAt(k + 1));
      word.symbols[k].text = capital ? QStringLiteral("I") : QStringLiteral("l");
    }
    word.text = word.spelled();
    changed = true;
  }
  return changed;
}

}  // namespace vm::screentext
