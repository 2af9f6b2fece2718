#include "platform/tesseract/ScreenTextCorrection.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>

namespace vm {
namespace {

// Line pixels darker than this are ink.
constexpr int kInk = 128;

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

using Mark = ScreenTextCorrection::Mark;

std::vector<Mark> marksOf(const QImage& line) {
  const int w = line.width(), h = line.height();
  std::vector<uint8_t> seen(size_t(w) * h, 0);
  auto ink = [&](int x, int y) { return line.constScanLine(y)[x] < kInk; };
  std::vector<Mark> marks;
  std::vector<QPoint> stack;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (seen[size_t(y) * w + x] || !ink(x, y)) continue;
      Mark mark;
      seen[size_t(y) * w + x] = 1;
      stack.push_back({x, y});
      while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        mark.pixels.push_back(p);
        mark.box |= QRect(p, QSize(1, 1));
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = p.x() + dx, ny = p.y() + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny) * w + nx] || !ink(nx, ny)) continue;
            seen[size_t(ny) * w + nx] = 1;
            stack.push_back({nx, ny});
          }
        }
      }
      marks.push_back(std::move(mark));
    }
  }
  return marks;
}

// Whether the mark reads the same mirrored left to right.
bool mirrorSymmetric(const Mark& mark) {
  std::set<std::pair<int, int>> at;
  for (const QPoint& p : mark.pixels) at.insert({p.x(), p.y()});
  const int axis = mark.box.left() + mark.box.right();
  return std::all_of(mark.pixels.begin(), mark.pixels.end(),
                     [&](const QPoint& p) { return at.count({axis - p.x(), p.y()}) > 0; });
}

// Whether two marks have the same pixels, wherever they lie.
bool sameShape(const Mark& a, const Mark& b) {
  if (a.box.size() != b.box.size() || a.pixels.size() != b.pixels.size()) return false;
  std::set<std::pair<int, int>> at;
  for (const QPoint& p : a.pixels) at.insert({p.x() - a.box.left(), p.y() - a.box.top()});
  return std::all_of(b.pixels.begin(), b.pixels.end(), [&](const QPoint& p) {
    return at.count({p.x() - b.box.left(), p.y() - b.box.top()}) > 0;
  });
}

}  // namespace

ScreenTextCorrection::ScreenTextCorrection(Dictionary isWord, QImage line)
    : isWord_(std::move(isWord)), line_(std::move(line)), marks_(marksOf(line_)) {
  if (marks_.empty()) return;
  inkTop_ = INT_MAX;
  inkBottom_ = INT_MIN;
  for (const Mark& m : marks_) {
    inkTop_ = std::min(inkTop_, m.box.top());
    inkBottom_ = std::max(inkBottom_, m.box.bottom());
  }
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
}

int ScreenTextCorrection::gapBetween(const QRectF& left, const QRectF& right) const {
  // The widest run of empty columns from a little inside the left word to a little inside the
  // right one: the recognizer's word boxes are a pixel or two off.
  const int from = std::max(0, int(std::floor(left.right())) - 2);
  const int to = std::min(line_.width() - 1, int(std::ceil(right.left())) + 2);
  int widest = 0, run = 0;
  for (int x = from; x <= to; ++x) {
    bool empty = true;
    for (int y = 0; y < line_.height() && empty; ++y) empty = line_.constScanLine(y)[x] >= kInk;
    run = empty ? run + 1 : 0;
    widest = std::max(widest, run);
  }
  return widest;
}

bool ScreenTextCorrection::joinsWithNext(const std::vector<Word>& words, size_t i) const {
  const Word& a = words[i];
  const Word& b = words[i + 1];
  if (a.text.isEmpty() || b.text.isEmpty() || !unsure(a) || !unsure(b)) return false;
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
  if (!onlyLetters(core.letters) || isWord_(core.letters)) return {};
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
  std::vector<Glyph> glyphs;
  for (const Mark* m : inWord) {
    if (!glyphs.empty()) {
      Glyph& last = glyphs.back();
      const int overlap = std::min(last.box.right(), m->box.right()) - std::max(last.box.left(), m->box.left()) + 1;
      if (overlap * 2 >= std::min(last.box.width(), m->box.width())) {
        last.box |= m->box;
        last.marks.push_back(m);
        continue;
      }
    }
    glyphs.push_back({m->box, {m}});
  }
  return glyphs;
}

QString ScreenTextCorrection::mendedSymbol(const Symbol& symbol, const Glyph& glyph) const {
  // A period's mark: low in the line, no taller than wide and the same mirrored.
  auto periodShaped = [&](const Mark& mark) {
    return mark.box.top() * 2 >= inkTop_ + inkBottom_ && mark.box.height() <= mark.box.width() &&
           mirrorSymmetric(mark);
  };
  if (symbol.text == QLatin1String(",") && symbol.alternatives.contains(QStringLiteral("."))) {
    if (glyph.marks.size() == 1 && periodShaped(*glyph.marks.front())) return QStringLiteral(".");
    return {};
  }
  if (symbol.text == QLatin1String(";") && symbol.alternatives.contains(QStringLiteral(":"))) {
    // A colon: two equal dots, where a semicolon's lower mark has a tail the upper one lacks.
    if (glyph.marks.size() == 2 && sameShape(*glyph.marks[0], *glyph.marks[1])) return QStringLiteral(":");
    return {};
  }
  static const QString xHeightLetters = QStringLiteral("acemnorsuvwxz");
  static const QString ascenderLetters = QStringLiteral("bdfhklt");
  if (symbol.text.size() == 1 && xHeightLetters.contains(symbol.text) && xHeightTop_ - inkTop_ >= 2 &&
      glyph.marks.size() == 1 && glyph.box.top() * 2 <= xHeightTop_ + inkTop_) {
    // A letter read without ascender whose own stroke rises well above the x-height.
    for (const QString& alternative : symbol.alternatives) {
      if (alternative.size() == 1 && ascenderLetters.contains(alternative)) return alternative;
    }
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
      const uchar* in = line_.constScanLine(y);
      uchar* out = split.scanLine(y);
      std::copy(in, in + cut, out);
      out[cut] = 255;
      std::copy(in + cut, in + line_.width(), out + cut + 1);
    }
    splits.push_back(std::move(split));
  }
  return splits;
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
    if (!unsure(word)) continue;
    QString fromSymbols;
    for (const Symbol& s : word.symbols) fromSymbols += s.text;
    const std::vector<Glyph> glyphs = glyphsOf(word);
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
        word.text.clear();
        for (const Symbol& s : word.symbols) word.text += s.text;
      }
    }
    const QString spelled = withRnAndM(word.text);
    if (!spelled.isEmpty()) {
      word.text = spelled;
      word.symbols.clear();
    }
  }
  return words;
}

}  // namespace vm
