#pragma once
// One pass over the symbols of a line's words that changes some of them on evidence from the
// pixels.
#include "screentext/ScreenTextCorrection.h"

#include <vector>

namespace vm::screentext {

// Gives each symbol of the words still spelled as read the sign `mend(word, symbol)` returns for
// it (none when it returns nothing), without its other readings, and respells the words changed.
// Whether any word changed.
template <class Mend>
bool mendSymbols(std::vector<ScreenTextCorrection::Word>& words, Mend mend) {
  bool changed = false;
  for (auto& word : words) {
    if (word.spelled() != word.text) continue;
    bool mended = false;
    for (auto& symbol : word.symbols) {
      const QString sign = mend(word, symbol);
      if (sign.isEmpty()) continue;
      symbol.text = sign;
      symbol.alternatives.clear();
      mended = true;
    }
    if (!mended) continue;
    word.text = word.spelled();
    changed = true;
  }
  return changed;
}

}  // namespace vm::screentext
