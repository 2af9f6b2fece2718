#include "platform/tesseract/BlankSigns.h"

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
  const int left = std::max(0, int(std::ceil(box.left() + quarter)));
  const int right = std::min(line.width() - 1, int(std::floor(box.right() - quarter)));
  for (int y = 0; y < line.height(); ++y) {
    const uchar* row = line.constScanLine(y);
    for (int x = left; x <= right; ++x) {
      if (row[x] < kFaintInk) return false;
    }
  }
  return true;
}

}  // namespace

bool dropSignsOverBlanks(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters) {
  bool changed = false;
  for (size_t i = 0; i < words.size();) {
    auto& word = words[i];
    // Read sign by sign, so that each box says where its sign was seen.
    QString joined;
    for (const auto& symbol : word.symbols) joined += symbol.text;
    if (word.symbols.empty() || joined != word.text) {
      ++i;
      continue;
    }
    size_t blank = 0;
    while (blank < word.symbols.size() && isDashOrUnderscore(word.symbols[blank].text) &&
           letters.glyphsIn(word.symbols[blank].box).empty() && noInkUnder(letters.line(), word.symbols[blank].box)) {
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
