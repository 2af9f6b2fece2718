#include "screentext/SplitArches.h"
#include "screentext/ScreenPixels.h"

#include <algorithm>
#include <cstdlib>

namespace vm::screentext {
namespace {

// The columns of the stems of `box` (one mark): columns inked from two rows under its top down to
// its bottom, each run of them given by its darkest column.
std::vector<int> archStems(const QImage& line, const QRect& box) {
  std::vector<int> stems;
  int runDarkest = -1, runInk = -1;
  for (int x = box.left(); x <= box.right() + 1; ++x) {
    bool full = x <= box.right();
    int ink = 0;
    for (int y = box.top() + 2; full && y <= box.bottom(); ++y) {
      const int v = greyAt(line, x, y);
      full = v < kInk;
      ink += 255 - v;
    }
    if (full) {
      if (ink > runInk) runInk = ink, runDarkest = x;
    } else if (runDarkest >= 0) {
      stems.push_back(runDarkest);
      runDarkest = runInk = -1;
    }
  }
  return stems;
}

}  // namespace

bool mendRnReadAsM(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters) {
  if (words.empty() || letters.empty() || letters.baseline() - letters.xHeightTop() < 4) return false;
  const QImage& line = letters.line();
  bool changed = false;
  for (auto& word : words) {
    if (word.symbols.empty() || word.spelled() != word.text) continue;
    for (size_t k = 0; k < word.symbols.size(); ++k) {
      if (word.symbols[k].text != QLatin1String("m")) continue;
      const auto glyphs = letters.glyphsIn(word.symbols[k].box, true);
      if (glyphs.size() != 1 || glyphs.front().marks.size() != 1) continue;
      const QRect& box = glyphs.front().box;
      if (std::abs(box.top() - letters.xHeightTop()) > 1 || box.bottom() != letters.baseline()) continue;
      const std::vector<int> stems = archStems(line, box);
      if (stems.size() != 3 || stems[1] - stems[0] < 2) continue;
      // The top row just before the middle stem: paler than the stem's top, and no darker than
      // two thirds ink (an m's arch there is as dark as its stems).
      const GreyRow top = greyRow(line, box.top());
      const int before = 255 - top[stems[1] - 1], onStem = 255 - top[stems[1]];
      if (before >= onStem || before * 3 > 255 * 2) continue;
      ScreenTextCorrection::Symbol r = word.symbols[k], n = word.symbols[k];
      r.text = QStringLiteral("r");
      n.text = QStringLiteral("n");
      r.alternatives.clear();
      n.alternatives.clear();
      r.box.setRight(stems[1] - 1);
      n.box.setLeft(stems[1] - 1);
      word.symbols[k] = r;
      word.symbols.insert(word.symbols.begin() + long(k + 1), n);
      word.text = word.spelled();
      changed = true;
    }
  }
  return changed;
}

}  // namespace vm::screentext
