#include "screentext/WordSpaces.h"
#include "screentext/ScreenPixels.h"

#include <algorithm>
#include <optional>
#include <cmath>

namespace vm::screentext {
namespace {

using Symbol = ScreenTextCorrection::Symbol;

// The widest run of blank columns of the line (no ink in any row) between two symbols' boxes (a
// pixel or two off): the blank between their glyphs, however the antialiasing broke the glyphs
// into marks.
int blankBetween(const std::vector<bool>& blank, const Symbol& left, const Symbol& right) {
  const int from = std::max(0, int(left.box.right()) - 2);
  const int to = std::min(int(blank.size()) - 1, int(right.box.left()) + 2);
  int widest = 0, run = 0;
  for (int x = from; x <= to; ++x) {
    run = blank[size_t(x)] ? run + 1 : 0;
    widest = std::max(widest, run);
  }
  return widest;
}

// The blank between each symbol of `word` and the next: the widest run of blank columns between the
// word's ink whose first column lies between the two symbols' left edges. The recognizer boxes a
// symbol from where it met it to where it met the next: left edges are near the glyphs', right
// edges may run on over a blank (and a blank measured between two boxes be cut in two).
std::vector<int> blanksOf(const std::vector<bool>& blank, const ScreenTextCorrection::Word& word) {
  std::vector<int> gaps(word.symbols.size() > 0 ? word.symbols.size() - 1 : 0, 0);
  const int from = std::max(0, int(word.box.left()));
  const int to = std::min(int(blank.size()) - 1, int(std::ceil(word.box.right())));
  int inkSeen = -1;
  for (int x = from; x <= to; ++x) {
    if (blank[size_t(x)]) continue;
    if (inkSeen >= 0 && x - inkSeen > 1) {
      const int start = inkSeen + 1, run = x - inkSeen - 1;
      size_t before = 0;
      for (const auto& s : word.symbols) before += s.box.left() < start;
      if (before >= 1 && before < word.symbols.size()) gaps[before - 1] = std::max(gaps[before - 1], run);
    }
    inkSeen = x;
  }
  return gaps;
}

bool letterOrDigit(const Symbol& s) {
  return s.text.size() == 1 && s.text.front().isLetterOrNumber();
}

// The columns free of any ink, however pale, over the letters' rows, from `from` to `to`.
int paleBlank(const LineLetters& letters, int from, int to) {
  const QImage& line = letters.line();
  int blank = 0;
  for (int x = std::max(0, from); x <= std::min(line.width() - 1, to); ++x) {
    bool any = false;
    for (int y = std::max(0, letters.inkTop()); y <= std::min(line.height() - 1, letters.baseline()) && !any; ++y) {
      any = greyAt(line, x, y) < kFaintInk;
    }
    blank += !any;
  }
  return blank;
}

// The symbol where the unit of a number read with it as one word starts ("9KB", "2.4s": digits,
// with a period or comma between two, then one to three letters); 0 when the word is no such.
size_t unitAfterNumber(const ScreenTextCorrection::Word& word) {
  const auto& symbols = word.symbols;
  size_t k = 0;
  while (k < symbols.size() && symbols[k].text.size() == 1 &&
         (symbols[k].text.front().isDigit() ||
          (k > 0 && (symbols[k].text.front() == QLatin1Char('.') || symbols[k].text.front() == QLatin1Char(',')) &&
           k + 1 < symbols.size() && symbols[k + 1].text.size() == 1 && symbols[k + 1].text.front().isDigit()))) {
    ++k;
  }
  const size_t letters = symbols.size() - k;
  if (k == 0 || letters < 1 || letters > 3) return 0;
  for (size_t j = k; j < symbols.size(); ++j) {
    if (symbols[j].text.size() != 1 || !symbols[j].text.front().isLetter()) return 0;
  }
  return k;
}

// Word `i` of `words` cut in two before its symbol `at`.
void splitWord(std::vector<ScreenTextCorrection::Word>& words, size_t i, size_t at) {
  ScreenTextCorrection::Word second = words[i];
  auto& word = words[i];
  word.symbols.resize(at);
  second.symbols.erase(second.symbols.begin(), second.symbols.begin() + long(at));
  word.text.clear();
  second.text.clear();
  word.box = QRectF();
  second.box = QRectF();
  for (const auto& s : word.symbols) word.text += s.text, word.box |= s.box;
  for (const auto& s : second.symbols) second.text += s.text, second.box |= s.box;
  words.insert(words.begin() + long(i + 1), std::move(second));
}

// Whether each column of the line holds no ink of any of its marks.
std::vector<bool> blankColumns(const LineLetters& letters) {
  std::vector<bool> blank(size_t(letters.line().width()), true);
  for (const Mark& m : letters.marks()) {
    for (const QPoint& p : m.pixels) blank[size_t(p.x())] = false;
  }
  return blank;
}

}  // namespace

bool joinAtPeriods(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters) {
  if (letters.empty()) return false;
  const int capitals = letters.capitals();
  bool changed = false;
  for (size_t i = 0; i + 1 < words.size();) {
    auto& a = words[i];
    const auto& b = words[i + 1];
    const bool candidate = a.text.size() >= 2 && a.text.endsWith(QLatin1Char('.')) &&
                           a.text[a.text.size() - 2].isLetterOrNumber() && !b.text.isEmpty() &&
                           b.text.front().isLetterOrNumber() && !a.symbols.empty() && !b.symbols.empty();
    if (!candidate) {
      ++i;
      continue;
    }
    // The period: the small glyph on the baseline nearest the place between the two words.
    const std::vector<Glyph> glyphs = letters.glyphsIn(a.box | b.box, true);
    const double between = (a.box.right() + b.box.left()) / 2;
    size_t period = 0;
    double nearest = 0;
    for (size_t k = 1; k + 1 < glyphs.size(); ++k) {
      const QRect& g = glyphs[k].box;
      if (g.height() * 3 > capitals || g.bottom() < letters.baseline() - 1) continue;
      const double distance = std::abs((g.left() + g.right() + 1) / 2.0 - between);
      if (period == 0 || distance < nearest) period = k, nearest = distance;
    }
    if (period == 0) {
      ++i;
      continue;
    }
    const QRect& dot = glyphs[period].box;
    const int before = paleBlank(letters, glyphs[period - 1].box.right() + 1, dot.left() - 1);
    const int after = paleBlank(letters, dot.right() + 1, glyphs[period + 1].box.left() - 1);
    if (after > 2 * std::max(before, 1) || after * 5 >= capitals * 2) {
      ++i;
      continue;
    }
    a.text += b.text;
    a.confidence = std::min(a.confidence, b.confidence);
    a.box |= b.box;
    a.symbols.insert(a.symbols.end(), b.symbols.begin(), b.symbols.end());
    words.erase(words.begin() + long(i + 1));
    changed = true;
  }
  return changed;
}

bool restoreWordSpaces(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters) {
  if (letters.empty() || words.empty()) return false;
  const std::vector<bool> blank = blankColumns(letters);
  // The line's word space: the narrowest blank between two of its words (a word the recognizer
  // split wrongly gives a narrower one, and then nothing is split).
  int space = -1;
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i].symbols.empty() || words[i + 1].symbols.empty()) return false;
    const int gap = blankBetween(blank, words[i].symbols.back(), words[i + 1].symbols.front());
    space = space < 0 ? gap : std::min(space, gap);
  }
  // A word alone (a table's cell) has no word space to compare with: a number and its unit ("1.4MB")
  // are told apart by a blank of two fifths of the capitals' height, about a word space's width.
  const bool alone = words.size() == 1;
  const int capitalsSpace = (letters.capitals() * 2 + 4) / 5;
  if (alone) space = capitalsSpace;
  // Words far more apart than that stand in a table's cells: no word space of the line lies
  // between them.
  if (space > 2 * capitalsSpace) space = capitalsSpace;
  if (space < 2) return false;
  bool changed = false;
  for (size_t i = 0; i < words.size(); ++i) {
    auto& word = words[i];
    const QString fromSymbols = word.spelled();
    // (An underscore's blanks beside it are no word spaces.)
    // A cell's number and its unit may be a glyph each ("0 s", "3 h"): their one blank is the word
    // space's own, with no other blank to compare it with.
    const bool numberAndUnit = word.symbols.size() == 2 && word.text.front().isDigit() && word.text.back().isLetter();
    if (fromSymbols != word.text || (word.symbols.size() < 4 && !numberAndUnit && unitAfterNumber(word) == 0) ||
        word.text.contains(QLatin1Char('_'))) {
      continue;
    }
    const std::vector<int> gaps = blanksOf(blank, word);
    if (const size_t unit = unitAfterNumber(word); unit > 0) {
      // A number and its unit ("9KB" for "9 KB") are two words only at the blank between them, a
      // word space's width and wider than any other between the word's letters and digits.
      int others = 0;
      for (size_t k = 0; k < gaps.size(); ++k) {
        if (k + 1 != unit && letterOrDigit(word.symbols[k]) && letterOrDigit(word.symbols[k + 1])) others = std::max(others, gaps[k]);
      }
      const int gap = gaps[unit - 1];
      if (gap >= std::max(std::min(space, capitalsSpace), 3) && gap > others) {
        splitWord(words, i, unit);
        changed = true;
      }
      continue;
    }
    size_t widest = 0;
    int widestGap = -1, otherGaps = 0;
    for (size_t k = 0; k + 1 < word.symbols.size(); ++k) {
      // (Alone, blanks beside a sign count for nothing: "1.4MB" has a wide one after the "1.")
      if (alone && (!letterOrDigit(word.symbols[k]) || !letterOrDigit(word.symbols[k + 1]))) continue;
      const int gap = gaps[k];
      if (gap > widestGap) widest = k, widestGap = gap;
    }
    // Blanks about as wide as the widest (a pixel narrower) are word spaces too ("Crashonsave"):
    // the first is split here, the others in the word's rest next.
    for (size_t k = gaps.size(); k-- > 0;) {
      if (alone && (!letterOrDigit(word.symbols[k]) || !letterOrDigit(word.symbols[k + 1]))) continue;
      if (gaps[k] + 1 < widestGap) {
        otherGaps = std::max(otherGaps, gaps[k]);
      } else {
        widest = k;
      }
    }
    if (widestGap >= 0) widestGap = gaps[widest];
    // As wide as the line's word space, twice as wide as any other blank in the word, between two
    // letters or digits (beside a period, a comma or a quotation mark the blank is the sign's own).
    // Symbols with no blank between them somewhere in the word were boxed where their glyphs are
    // not (glyphs that touch), and a symbol beside an "f" may be part of a ligature ("fi"): their
    // blanks say nothing.
    const Symbol& left = word.symbols[widest];
    const Symbol& right = word.symbols[widest + 1];
    const bool ligature = left.text == QLatin1String("f") || (widest > 0 && word.symbols[widest - 1].text == QLatin1String("f"));
    const int wordSpace = numberAndUnit ? std::min(space, (letters.capitals() * 2 + 4) / 5) : space;
    if (widestGap < std::max(wordSpace, 3) || (otherGaps < 1 && !numberAndUnit) || widestGap < 2 * otherGaps || !letterOrDigit(left) ||
        !letterOrDigit(right) || ligature) {
      continue;
    }
    // A number's digits stand in cells of one width, a narrow "1" with a wide blank beside it.
    if (left.text.front().isDigit() && right.text.front().isDigit()) continue;
    if (alone && !(left.text.front().isDigit() && right.text.front().isLetter())) continue;
    splitWord(words, i, widest + 1);
    changed = true;
  }
  return changed;
}

bool wordSpacesShown(const std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters) {
  if (letters.empty() || words.size() < 2) return false;
  const std::vector<bool> blank = blankColumns(letters);
  const int wordSpace = std::max(3, (letters.capitals() * 2 + 4) / 5);
  // The widest blank between two letters or digits of each word.
  std::vector<int> inside;
  for (const auto& word : words) {
    if (word.symbols.empty() || word.spelled() != word.text) return false;
    const std::vector<int> gaps = blanksOf(blank, word);
    int widest = 0;
    for (size_t k = 0; k < gaps.size(); ++k) {
      if (letterOrDigit(word.symbols[k]) && letterOrDigit(word.symbols[k + 1])) widest = std::max(widest, gaps[k]);
    }
    inside.push_back(widest);
  }
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    const int gap = blankBetween(blank, words[i].symbols.back(), words[i + 1].symbols.front());
    if (gap < wordSpace || gap < 2 * std::max({inside[i], inside[i + 1], 1})) return false;
  }
  return true;
}

}  // namespace vm::screentext
