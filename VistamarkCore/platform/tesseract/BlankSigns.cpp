#include "platform/tesseract/BlankSigns.h"

namespace vm::screentext {
namespace {

bool isDashOrUnderscore(const QString& sign) {
  static const QString kSigns = QStringLiteral("-_\u2013\u2014\u2012\u2015");
  return sign.size() == 1 && kSigns.contains(sign.front());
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
           letters.glyphsIn(word.symbols[blank].box).empty()) {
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
