#include "screentext/BlankSigns.h"
#include "screentext/ScreenPixels.h"

#include <algorithm>
#include <cmath>

namespace vm::screentext {
namespace {

bool isDashOrUnderscore(const QString& sign) {
  static const QString kSigns = QStringLiteral("-_\u2013\u2014\u2012\u2015");
  return sign.size() == 1 && kSigns.contains(sign.front());
}

// Whether the middle half of the columns of `box` holds no ink at all, not even faint, from the
// line's top to its bottom: a sign's box may reach over a neighbour's edge, but a hyphen whose
// stroke touches the glyphs beside it ("ls -C --color") is no blank.
bool noInkUnder(const QImage& line, const QRectF& box) {
  const double quarter = box.width() / 4;
  int left = std::max(0, int(std::ceil(box.left() + quarter)));
  int right = std::min(line.width() - 1, int(std::floor(box.right() - quarter)));
  // A box narrower than a pixel still stands over the column of its middle.
  if (left > right) left = right = std::clamp(int(box.center().x()), 0, line.width() - 1);
  for (int y = 0; y < line.height(); ++y) {
    const GreyRow row = greyRow(line, y);
    for (int x = left; x <= right; ++x) {
      if (row[x] < kFaintInk) return false;
    }
  }
  return true;
}

// Whether `letters` shows no flat bar a dash or an underscore read in `box` could be, in the box's
// columns two pixels either way: no ink, however pale, under the baseline for an underscore; no
// flat mark between the x-height and the baseline for a dash. The recognizer may read the stem at a
// field's start twice, once as a sign with a box of no width ("_lab" for "lab").
bool noBarUnder(const LineLetters& letters, const QString& sign, const QRectF& box) {
  const QImage& line = letters.line();
  const int left = std::max(0, int(std::floor(box.left())) - 2);
  const int right = std::min(line.width() - 1, int(std::ceil(box.right())) + 2);
  if (sign == QLatin1String("_")) {
    for (int y = std::max(0, letters.baseline() + 1); y < line.height(); ++y) {
      const GreyRow row = greyRow(line, y);
      for (int x = left; x <= right; ++x) {
        if (row[x] < kFaintInk) return false;
      }
    }
    return true;
  }
  for (const Mark& m : letters.marks()) {
    if (m.box.right() < left || m.box.left() > right) continue;
    const bool flat = m.box.height() <= 3 && m.box.width() >= 2 * m.box.height();
    if (flat && m.box.top() >= letters.xHeightTop() - 1 && m.box.bottom() < letters.baseline()) return false;
  }
  return true;
}

}  // namespace

bool dropSignsOverBlanks(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters) {
  bool changed = false;
  for (size_t i = 0; i < words.size();) {
    auto& word = words[i];
    // Read sign by sign, so that each box says where its sign was seen.
    if (word.symbols.empty() || word.spelled() != word.text) {
      ++i;
      continue;
    }
    size_t blank = 0;
    auto overBlank = [&](const ScreenTextCorrection::Symbol& s) {
      return letters.glyphsIn(s.box).empty() && noInkUnder(letters.line(), s.box);
    };
    // A sign with a box less than a pixel wide, over no bar, before the word's letters.
    auto readOverNothing = [&](const ScreenTextCorrection::Symbol& s) {
      return s.box.width() < 1 && blank + 1 < word.symbols.size() && noBarUnder(letters, s.text, s.box);
    };
    while (blank < word.symbols.size() && isDashOrUnderscore(word.symbols[blank].text) &&
           (overBlank(word.symbols[blank]) || readOverNothing(word.symbols[blank]))) {
      ++blank;
    }
    if (blank == 0) {
      ++i;
      continue;
    }
    changed = true;
    if (blank == word.symbols.size()) {
      words.erase(words.begin() + long(i));
      continue;
    }
    word.symbols.erase(word.symbols.begin(), word.symbols.begin() + long(blank));
    word.text.clear();
    QRectF box;
    for (const auto& symbol : word.symbols) word.text += symbol.text, box |= symbol.box;
    word.box = box;
    ++i;
  }
  return changed;
}

}  // namespace vm::screentext
