#include "screentext/ScreenTextCorrection.h"

#include "screentext/CorrectionRules.h"
#include "screentext/LineMarks.h"
#include "screentext/ScreenPixels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <set>

namespace vm {

using namespace screentext;

namespace {

// A word's letters and the punctuation around them: "(Waming:" is "(", "Waming", ":".
struct Core {
  QString before, letters, after;
};

Core coreOf(const QString& text) {
  qsizetype start = 0, end = text.size();
  while (start < end && !text[start].isLetter()) ++start;
  while (end > start && !text[end - 1].isLetter()) --end;
  return {text.left(start), text.mid(start, end - start), text.mid(end)};
}

bool onlyLetters(const QString& text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

bool unsure(const ScreenTextCorrection::Word& word) {
  return word.confidence < ScreenTextCorrection::kSureConfidence;
}

}  // namespace

ScreenTextCorrection::ScreenTextCorrection(Dictionary isWord, QImage line)
    : isWord_(std::move(isWord)), line_(std::move(line)), marks_(marksOf(line_)) {
  if (marks_.empty()) return;
  std::tie(inkTop_, inkBottom_) = inkRowsOf(marks_);
  onlyFlatMarks_ = std::all_of(marks_.begin(), marks_.end(), [](const Mark& m) { return m.box.height() <= m.box.width(); });
  // The x-height: the top most letter-sized marks share (those of a, c, e, m, n, o, ...).
  std::map<int, int> tops;
  for (const Mark& m : marks_) {
    if (m.box.height() * 3 >= inkHeight()) ++tops[m.box.top()];
  }
  xHeightTop_ = inkTop_;
  int most = 0;
  for (const auto& [top, count] : tops) {
    if (count > most) xHeightTop_ = top, most = count;
  }
  // The baseline: the bottom most letter-sized marks share (descenders reach below it).
  std::map<int, int> bottoms;
  for (const Mark& m : marks_) {
    if (m.box.height() * 3 >= inkHeight()) ++bottoms[m.box.bottom()];
  }
  most = 0;
  for (const auto& [bottom, count] : bottoms) {
    if (count > most) baseline_ = bottom, most = count;
  }
}

int ScreenTextCorrection::gapBetween(const QRectF& left, const QRectF& right) const {
  // The widest run of empty columns from a little inside the left word to a little inside the
  // right one: the recognizer's word boxes are a pixel or two off.
  const int from = std::max(0, int(std::floor(left.right())) - 2);
  const int to = std::min(line_.width() - 1, int(std::ceil(right.left())) + 2);
  int widest = 0, run = 0;
  for (int x = from; x <= to; ++x) {
    bool empty = true;
    for (int y = 0; y < line_.height() && empty; ++y) empty = greyAt(line_, x, y) >= kInk;
    run = empty ? run + 1 : 0;
    widest = std::max(widest, run);
  }
  return widest;
}

bool ScreenTextCorrection::joinsWithNext(const std::vector<Word>& words, size_t i) const {
  const Word& a = words[i];
  const Word& b = words[i + 1];
  if (a.text.isEmpty() || b.text.isEmpty() || (!unsure(a) && !unsure(b))) return false;
  if (!unsure(a) || !unsure(b) || !CorrectionRules::on(CorrectionRule::WordJoins)) return false;
  // Letters meet across the gap, and together they make a word; or the two are pieces of a
  // path, which the dictionary cannot judge.
  const Core left = coreOf(a.text), right = coreOf(b.text);
  const bool pieces = a.text.back().isLetterOrNumber() && b.text.front().isLetterOrNumber();
  const bool word = pieces && onlyLetters(left.letters) && left.after.isEmpty() &&
                    onlyLetters(right.letters) && right.before.isEmpty() &&
                    std::none_of(right.after.begin(), right.after.end(), [](QChar c) { return c.isLetterOrNumber(); }) &&
                    isWord_(left.letters + right.letters);
  const bool path = pieces && (a.text.contains(QLatin1Char('/')) || b.text.contains(QLatin1Char('/')));
  if (!word && !path) return false;
  // The gap is narrower than every other word gap of the line, and clearly narrower than the
  // usual one. Two other gaps at least, or there is nothing to compare with.
  std::vector<int> others;
  for (size_t j = 0; j + 1 < words.size(); ++j) {
    if (j != i) others.push_back(gapBetween(words[j].box, words[j + 1].box));
  }
  if (others.size() < 2) return false;
  std::sort(others.begin(), others.end());
  const size_t n = others.size();
  const double usual = n % 2 ? others[n / 2] : (others[n / 2 - 1] + others[n / 2]) / 2.0;
  const int gap = gapBetween(a.box, b.box);
  return gap < others.front() && gap * 4 < usual * 3;
}

QString ScreenTextCorrection::withRnAndM(const QString& text) const {
  const Core core = coreOf(text);
  // Letters beside the swapped ones tell the word; a lone "m" or "rn" ("free -m", a unit) does not.
  if (!onlyLetters(core.letters) || core.letters.size() <= 2 || isWord_(core.letters)) return {};
  std::set<QString> words;
  const QString& s = core.letters;
  for (qsizetype i = s.indexOf(QLatin1Char('m')); i >= 0; i = s.indexOf(QLatin1Char('m'), i + 1)) {
    const QString candidate = s.left(i) + QStringLiteral("rn") + s.mid(i + 1);
    if (isWord_(candidate)) words.insert(candidate);
  }
  for (qsizetype i = s.indexOf(QLatin1String("rn")); i >= 0; i = s.indexOf(QLatin1String("rn"), i + 1)) {
    const QString candidate = s.left(i) + QLatin1Char('m') + s.mid(i + 2);
    if (isWord_(candidate)) words.insert(candidate);
  }
  // Two ways to a word: no telling which was meant.
  if (words.size() != 1) return {};
  return core.before + *words.begin() + core.after;
}

std::vector<ScreenTextCorrection::Glyph> ScreenTextCorrection::glyphsOf(const Word& word) const {
  // The marks whose middle lies in the word's box (a pixel or two off), left to right; marks
  // one above the other (the dot of an i, a colon) make one glyph.
  std::vector<const Mark*> inWord;
  for (const Mark& m : marks_) {
    const double centre = (m.box.left() + m.box.right() + 1) / 2.0;
    if (centre >= word.box.left() - 1 && centre <= word.box.right() + 1) inWord.push_back(&m);
  }
  std::sort(inWord.begin(), inWord.end(),
            [](const Mark* a, const Mark* b) { return a->box.left() < b->box.left(); });
  return screentext::glyphsOfMarks(inWord);
}

bool ScreenTextCorrection::periodShaped(const Mark& mark, int rowsOverWidth) const {
  return mark.box.top() * 2 >= inkTop_ + inkBottom_ && mark.box.height() <= mark.box.width() + rowsOverWidth &&
         mirrorSymmetric(mark);
}

QString ScreenTextCorrection::mendedSymbol(const Symbol& symbol, const Glyph& glyph) const {
  const bool commaPeriods = CorrectionRules::on(CorrectionRule::CommaPeriods);
  if (commaPeriods && symbol.text == QLatin1String(",") && symbol.alternatives.contains(QStringLiteral("."))) {
    // A period's mark: no taller than wide.
    if (glyph.marks.size() == 1 && periodShaped(*glyph.marks.front(), 0)) return QStringLiteral(".");
    return {};
  }
  if (commaPeriods && symbol.text == QLatin1String(";") && symbol.alternatives.contains(QStringLiteral(":"))) {
    // A colon: two equal dots, where a semicolon's lower mark has a tail the upper one lacks.
    if (glyph.marks.size() == 2 && sameShape(*glyph.marks[0], *glyph.marks[1])) return QStringLiteral(":");
    return {};
  }
  static const QString xHeightLetters = QStringLiteral("acemnorsuvwxz");
  static const QString ascenderLetters = QStringLiteral("bdfhklt");
  if (CorrectionRules::on(CorrectionRule::AscenderLetters) && symbol.text.size() == 1 &&
      xHeightLetters.contains(symbol.text) && xHeightTop_ - inkTop_ >= 2 &&
      glyph.marks.size() == 1 && glyph.box.top() * 2 <= xHeightTop_ + inkTop_) {
    // A letter read without ascender whose own stroke rises well above the x-height.
    for (const QString& alternative : symbol.alternatives) {
      if (alternative.size() == 1 && ascenderLetters.contains(alternative)) return alternative;
    }
  }
  // A letter whose capital is the same shape larger ("s" and "S"): only its height tells the case,
  // and a word alone (a column header) gives the recognizer nothing to compare it with.
  // The symbol must lie on the glyph: a glyph left out at one end of the word and another taken in
  // at the other would pair it with its neighbour's.
  static const QString sameShape = QStringLiteral("cosuvwxz");
  const double middle = symbol.box.center().x();
  if (CorrectionRules::on(CorrectionRule::CaseByHeight) && symbol.text.size() == 1 &&
      sameShape.contains(symbol.text.toLower()) && xHeightTop_ - inkTop_ >= 2 &&
      glyph.marks.size() == 1 && middle >= glyph.box.left() - 1 && middle <= glyph.box.right() + 2) {
    const QChar c = symbol.text.front();
    if (c.isLower() && glyph.box.top() * 2 <= xHeightTop_ + inkTop_) return QString(c.toUpper());
    // A capital's top row may be faint (antialiased) and its ink start a row lower: its faint ink
    // counts ("CXX" in a terminal at 12 px).
    auto faintTop = [&] {
      for (int y = std::max(0, inkTop_); y < glyph.box.top(); ++y) {
        const GreyRow row = greyRow(line_, y);
        for (int x = glyph.box.left(); x <= glyph.box.right(); ++x) {
          if (row[x] < kFaintInk) return y;
        }
      }
      return glyph.box.top();
    };
    if (c.isUpper() && glyph.box.top() >= xHeightTop_ - 1 && faintTop() >= xHeightTop_ - 1) return QString(c.toLower());
  }
  return {};
}


std::vector<QImage> ScreenTextCorrection::splitsOf(const Word& word) const {
  const Mark* widest = nullptr;
  for (const Mark& m : marks_) {
    const double centre = (m.box.left() + m.box.right() + 1) / 2.0;
    if (centre < word.box.left() || centre > word.box.right()) continue;
    if (m.box.top() >= xHeightTop_ || m.box.width() * 4 < m.box.height() * 5) continue;
    if (!widest || m.box.width() > widest->box.width()) widest = &m;
  }
  if (!widest) return {};
  std::vector<QImage> splits;
  const QRect box = widest->box;
  for (int cut = box.left() + (box.width() + 2) / 3; cut <= box.right() - box.width() / 3 + 1; ++cut) {
    QImage split(line_.width() + 1, line_.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < line_.height(); ++y) {
      const GreyRow in = greyRow(line_, y);
      uchar* out = split.scanLine(y);
      std::ranges::copy(in.span(0, cut), out);
      out[cut] = 255;
      std::ranges::copy(in.span(cut, line_.width()), out + cut + 1);
    }
    splits.push_back(std::move(split));
  }
  return splits;
}

void ScreenTextCorrection::dropDoubledPeriod(Word& word) const {
  if (!word.text.contains(QLatin1String(",.")) && !word.text.contains(QLatin1String(".,"))) return;
  if (word.symbols.size() < 3 || word.spelled() != word.text) return;
  const std::vector<Glyph> glyphs = glyphsOf(word);
  if (glyphs.size() + 1 != word.symbols.size()) return;
  for (size_t k = 0; k + 1 < word.symbols.size(); ++k) {
    const QString pair = word.symbols[k].text + word.symbols[k + 1].text;
    if (pair != QLatin1String(",.") && pair != QLatin1String(".,")) continue;
    // Both over one glyph, a lone dot low in the line.
    const QRectF both = word.symbols[k].box | word.symbols[k + 1].box;
    std::vector<const Glyph*> under;
    for (const Glyph& g : glyphs) {
      if (QRectF(g.box).intersects(both)) under.push_back(&g);
    }
    if (under.size() != 1 || under.front()->marks.size() != 1) return;
    // A dot, as a period's mark but a row taller (one a pixel wide set between two rows); a
    // comma's tail leans.
    if (!periodShaped(*under.front()->marks.front(), 1)) return;
    word.symbols.erase(word.symbols.begin() + long(pair.front() == QLatin1Char(',') ? k : k + 1));
    word.text = word.spelled();
    return;
  }
}

std::vector<ScreenTextCorrection::Word> ScreenTextCorrection::corrected(std::vector<Word> words) const {
  // Split words joined first, so that the other rules see whole words.
  for (size_t i = 0; i + 1 < words.size();) {
    if (!joinsWithNext(words, i)) {
      ++i;
      continue;
    }
    Word& a = words[i];
    Word& b = words[i + 1];
    a.text += b.text;
    a.confidence = std::min(a.confidence, b.confidence);
    a.box |= b.box;
    if (a.symbols.empty() || b.symbols.empty()) {
      a.symbols.clear();
    } else {
      a.symbols.insert(a.symbols.end(), b.symbols.begin(), b.symbols.end());
    }
    words.erase(words.begin() + long(i + 1));
  }
  for (Word& word : words) {
    if (CorrectionRules::on(CorrectionRule::CommaPeriods)) dropDoubledPeriod(word);
    if (!unsure(word)) continue;
    const std::vector<Glyph> glyphs = glyphsOf(word);
    const QString fromSymbols = word.spelled();
    // Symbols are checked against their glyphs only when each has its own: glyphs that touch
    // or a glyph of several marks side by side leave no telling which is which.
    if (!word.symbols.empty() && fromSymbols == word.text && glyphs.size() == word.symbols.size()) {
      bool changed = false;
      for (size_t k = 0; k < glyphs.size(); ++k) {
        Symbol& s = word.symbols[k];
        const QString mended = mendedSymbol(s, glyphs[k]);
        if (!mended.isEmpty()) {
          s.text = mended;
          changed = true;
        }
      }
      if (changed) {
        word.text = word.spelled();
      }
    }
    const QString spelled = CorrectionRules::on(CorrectionRule::RnMSpellings) ? withRnAndM(word.text) : QString();
    if (!spelled.isEmpty()) {
      word.text = spelled;
      word.symbols.clear();
    }
  }
  return words;
}

}  // namespace vm
