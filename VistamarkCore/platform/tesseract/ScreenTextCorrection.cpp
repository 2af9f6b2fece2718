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
    for (int y = 0; y < line_.height() && empty; ++y) empty = line_.constScanLine(y)[x] >= kInk;
    run = empty ? run + 1 : 0;
    widest = std::max(widest, run);
  }
  return widest;
}

bool ScreenTextCorrection::joinsWithNext(const std::vector<Word>& words, size_t i) const {
  const Word& a = words[i];
  const Word& b = words[i + 1];
  if (a.text.isEmpty() || b.text.isEmpty() || (!unsure(a) && !unsure(b))) return false;
  // The pixels decide a period's spacing; for other gaps the recognizer must doubt both words.
  if (joinsAtPeriod(a, b)) return true;
  if (!unsure(a) || !unsure(b)) return false;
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

bool ScreenTextCorrection::joinsAtPeriod(const Word& a, const Word& b) const {
  // "notes. txt": a period between two letters or digits whose blank after it is about the one
  // before it. A period that ends a sentence has a word space after it, far wider.
  if (a.text.size() < 2 || !a.text.endsWith(QLatin1Char('.')) || !a.text[a.text.size() - 2].isLetterOrNumber() ||
      !b.text.front().isLetterOrNumber()) {
    return false;
  }
  // The period is the small glyph on the baseline nearest the place between the two words (the
  // recognizer's word boxes are a pixel or two off, and may leave it out).
  Word both;
  both.box = a.box | b.box;
  const std::vector<Glyph> glyphs = glyphsOf(both);
  const int capitals = baseline_ - inkTop_ + 1;
  const double between = (a.box.right() + b.box.left()) / 2;
  size_t period = 0;
  double nearest = 0;
  for (size_t k = 1; k + 1 < glyphs.size(); ++k) {
    const QRect& g = glyphs[k].box;
    if (g.height() * 3 > capitals || g.bottom() < baseline_ - 1) continue;
    const double distance = std::abs((g.left() + g.right() + 1) / 2.0 - between);
    if (period == 0 || distance < nearest) period = k, nearest = distance;
  }
  if (period == 0) return false;
  const int before = glyphs[period].box.left() - glyphs[period - 1].box.right() - 1;
  const int after = glyphs[period + 1].box.left() - glyphs[period].box.right() - 1;
  return after <= 2 * std::max(before, 1) && after * 5 < capitals * 2;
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
  // A letter whose capital is the same shape larger ("s" and "S"): only its height tells the case,
  // and a word alone (a column header) gives the recognizer nothing to compare it with.
  // The symbol must lie on the glyph: a glyph left out at one end of the word and another taken in
  // at the other would pair it with its neighbour's.
  static const QString sameShape = QStringLiteral("cosuvwxz");
  const double middle = symbol.box.center().x();
  if (symbol.text.size() == 1 && sameShape.contains(symbol.text.toLower()) && xHeightTop_ - inkTop_ >= 2 &&
      glyph.marks.size() == 1 && middle >= glyph.box.left() - 1 && middle <= glyph.box.right() + 2) {
    const QChar c = symbol.text.front();
    if (c.isLower() && glyph.box.top() * 2 <= xHeightTop_ + inkTop_) return QString(c.toUpper());
    if (c.isUpper() && glyph.box.top() >= xHeightTop_ - 1) return QString(c.toLower());
  }
  return {};
}

// The cells a glyph `width` pixels wide fills: glyphs that touch fill a cell each (each narrower
// than its cell, so together they may be only half a cell wider than one).
int cellsSpanned(int width, double pitch) {
  return std::max(1, int(std::ceil((width - 1.5) / pitch)));
}

// How far a fixed-pitch glyph's middle may lie from its cell's: this share of the pitch, and a
// quarter pixel.
constexpr double kCellTolerance = 0.12;
// The largest root mean square of those distances, as a share of the pitch.
constexpr double kCellSpread = 0.085;

std::optional<ScreenTextCorrection::Cells> ScreenTextCorrection::fixedPitchCells(const std::vector<Glyph>& glyphs) const {
  // Too few glyphs fit some pitch by chance.
  constexpr size_t kFewestGlyphs = 6;
  if (glyphs.size() < kFewestGlyphs || inkHeight() < 6) return std::nullopt;
  std::vector<int> widths;
  for (const Glyph& g : glyphs) widths.push_back(g.box.width());
  std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
  const double usualWidth = widths[widths.size() / 2];
  // A fixed-pitch font draws each glyph in the middle of its cell (wide ones fill it, narrow ones
  // such as "i", "." and ":" sit in its middle), so the glyphs' middles lie on a grid. Glyphs that
  // touch span whole cells. Proportional text fits no pitch: its narrow glyphs sit close to their
  // neighbours. Every pitch between the usual glyph's width and the line's height is tried; the one
  // the middles fit best is kept.
  std::optional<Cells> best;
  double bestSpread = 0;
  for (double pitch = std::max(3.0, usualWidth * 0.8); pitch <= inkHeight(); pitch += 0.02) {
    const double tolerance = kCellTolerance * pitch + 0.25;
    // The phase from the mean of the middles on a circle of one pitch.
    double sx = 0, sy = 0;
    size_t singles = 0;
    for (const Glyph& g : glyphs) {
      if (g.box.width() > 1.2 * pitch + 1) continue;
      const double angle = 2 * M_PI * ((g.box.left() + g.box.right() + 1) / 2.0) / pitch;
      sx += std::cos(angle);
      sy += std::sin(angle);
      ++singles;
    }
    if (singles * 5 < glyphs.size() * 3 || singles < kFewestGlyphs) continue;
    Cells cells;
    cells.pitch = pitch;
    cells.phase = std::atan2(sy, sx) / (2 * M_PI) * pitch - pitch / 2;
    double spread = 0;
    int lastCell = INT_MIN;
    bool fits = true;
    for (const Glyph& g : glyphs) {
      const int spans = cellsSpanned(g.box.width(), pitch);
      if (g.box.width() > spans * pitch + 1.5) {
        fits = false;
        break;
      }
      const double middle = (g.box.left() + g.box.right() + 1) / 2.0;
      const double first = middle - spans * pitch / 2;  // where its first cell starts
      const int cell = int(std::lround((first - cells.phase) / pitch));
      const double off = first - (cells.phase + cell * pitch);
      // Each glyph in cells of its own, left to right.
      if (std::abs(off) > tolerance || cell <= lastCell) {
        fits = false;
        break;
      }
      lastCell = cell + spans - 1;
      spread += (off / pitch) * (off / pitch);
    }
    if (fits && (!best || spread < bestSpread)) best = cells, bestSpread = spread;
  }
  // Fixed-pitch glyphs sit within a tenth of a cell of their place (hinting to whole pixels moves
  // them by up to half a pixel); proportional text that happens to fit some pitch strays by a fifth
  // or more.
  if (best && std::sqrt(bestSpread / double(glyphs.size())) > kCellSpread) best.reset();
  return best;
}

bool ScreenTextCorrection::underscoreShaped(const Glyph& glyph, double pitch) const {
  // A flat bar as wide as most of its cell, on or below the baseline.
  const QRect& b = glyph.box;
  return glyph.marks.size() == 1 && baseline_ >= 0 && b.top() >= baseline_ - 1 &&
         b.height() * 6 <= std::max(12, inkHeight()) && b.width() >= pitch / 2 &&
         int(glyph.marks.front()->pixels.size()) * 10 >= b.width() * b.height() * 8;
}

ScreenTextCorrection::Mark ScreenTextCorrection::inkOf(const Glyph& glyph) {
  Mark all;
  for (const Mark* m : glyph.marks) {
    all.box |= m->box;
    all.pixels.insert(all.pixels.end(), m->pixels.begin(), m->pixels.end());
  }
  return all;
}

bool ScreenTextCorrection::tildeShaped(const Glyph& glyph, double pitch) const {
  // A flat wave above the baseline (fonts set it from the x-height's middle up to the capitals'
  // top): wider than tall, not a bar (a hyphen fills its box) and not the same mirrored (a hyphen,
  // a caret, a degree sign; quotes and an equals sign are two marks).
  // A bitmap font's wave may break into two marks a pixel apart.
  const QRect& b = glyph.box;
  if (glyph.marks.size() > 2 || baseline_ < 0) return false;
  const int band = baseline_ - xHeightTop_ + 1;
  const Mark ink = inkOf(glyph);
  return b.height() >= 2 && b.height() * 2 <= band + 1 && b.width() >= pitch / 2 && b.width() * 2 >= 3 * b.height() &&
         b.bottom() < baseline_ && int(ink.pixels.size()) * 4 < b.width() * b.height() * 3 && !mirrorSymmetric(ink);
}

QChar ScreenTextCorrection::bracketOf(const Glyph& glyph) const {
  // An upright stroke from the capitals' top to the baseline or below, with a short flat arm at
  // each end pointing the same way and nothing else: "[" or "]" (a parenthesis and "C" curve, "E"
  // has a third arm, "I" arms to both sides).
  if (glyph.marks.size() != 1 || baseline_ < 0) return {};
  const QRect& b = glyph.box;
  if (b.top() > inkTop_ + 1 || b.bottom() < baseline_ || b.width() < 2 || b.width() * 2 > b.height()) return {};
  auto ink = [&](int x, int y) { return line_.constScanLine(y)[x] < kInk; };
  auto fullColumn = [&](int x) {
    for (int y = b.top(); y <= b.bottom(); ++y) {
      if (!ink(x, y)) return false;
    }
    return true;
  };
  auto fullRow = [&](int y) {
    for (int x = b.left(); x <= b.right(); ++x) {
      if (!ink(x, y)) return false;
    }
    return true;
  };
  if (!fullRow(b.top()) || !fullRow(b.bottom())) return {};
  const bool left = fullColumn(b.left()), right = fullColumn(b.right());
  if (left == right) return {};
  // Between the arms, only the stroke (one or two columns wide).
  const int strokeEnd = left ? b.left() + (b.width() > 3 && fullColumn(b.left() + 1) ? 1 : 0)
                             : b.right() - (b.width() > 3 && fullColumn(b.right() - 1) ? 1 : 0);
  for (int y = b.top() + 1; y < b.bottom(); ++y) {
    for (int x = b.left(); x <= b.right(); ++x) {
      const bool stroke = left ? x <= strokeEnd : x >= strokeEnd;
      if (!stroke && ink(x, y)) return {};
    }
  }
  return left ? QLatin1Char('[') : QLatin1Char(']');
}

QString ScreenTextCorrection::cellSign(const QString& read, const Glyph& glyph) const {
  // Two alike dots one above the other, the lower on the baseline: a colon, however it was read
  // ("3"); a semicolon's lower mark has a tail, an "i" a stem.
  if (glyph.marks.size() == 2 && baseline_ >= 0) {
    const Mark& upper = *glyph.marks[0];
    const Mark& lower = *glyph.marks[1];
    const bool stacked = upper.box.bottom() < lower.box.top() || lower.box.bottom() < upper.box.top();
    const int bottom = std::max(upper.box.bottom(), lower.box.bottom());
    if (stacked && sameShape(upper, lower) && upper.box.height() * 3 <= inkHeight() && bottom >= baseline_ - 1 &&
        bottom <= baseline_ + 1) {
      return QStringLiteral(":");
    }
  }
  // A fixed-pitch cell read as "," or ";" whose lowest mark stays above the baseline: a comma's
  // tail always reaches below it.
  if ((read != QLatin1String(",") && read != QLatin1String(";")) || baseline_ < 0 || glyph.box.bottom() > baseline_) {
    return read;
  }
  if (read == QLatin1String(",") && glyph.marks.size() == 1) return QStringLiteral(".");
  if (read == QLatin1String(";") && glyph.marks.size() == 2) return QStringLiteral(":");
  return read;
}

std::vector<int> ScreenTextCorrection::alignToCells(const std::vector<const Symbol*>& symbols,
                                                    const std::vector<int>& inked, const Cells& cells) {
  // A cell left without a symbol costs this much, a second symbol in a cell this much more, each
  // symbol its distance from its cell's middle in pitches. The recognizer's boxes drift by up to a
  // cell along a line, so one symbol to a cell in order wins unless the counts differ.
  constexpr double kEmptyCell = 2.0, kSecondSymbol = 1.5;
  const size_t n = symbols.size(), m = inked.size();
  if (n == 0 || m == 0) return {};
  auto distance = [&](size_t i, size_t c) {
    const double middle = cells.phase + (inked[c] + 0.5) * cells.pitch;
    return std::min(3.0, std::abs(symbols[i]->box.center().x() - middle) / cells.pitch);
  };
  // cost[i][c]: symbols 0..i placed, symbol i in cell c. from[i][c]: the cell of symbol i - 1.
  const double none = 1e9;
  std::vector<std::vector<double>> cost(n, std::vector<double>(m, none));
  std::vector<std::vector<int>> from(n, std::vector<int>(m, -1));
  for (size_t c = 0; c < m; ++c) cost[0][c] = kEmptyCell * double(c) + distance(0, c);
  for (size_t i = 1; i < n; ++i) {
    double best = none;  // the least of cost[i - 1][k] + kEmptyCell * (c - 1 - k) over k < c
    int bestFrom = -1;
    for (size_t c = 0; c < m; ++c) {
      if (c > 0) {
        if (best < none) best += kEmptyCell;
        if (cost[i - 1][c - 1] < best) best = cost[i - 1][c - 1], bestFrom = int(c - 1);
      }
      const double same = cost[i - 1][c] + kSecondSymbol;
      if (best <= same && best < none) {
        cost[i][c] = best + distance(i, c), from[i][c] = bestFrom;
      } else if (same < none) {
        cost[i][c] = same + distance(i, c), from[i][c] = int(c);
      }
    }
  }
  size_t last = 0;
  for (size_t c = 0; c < m; ++c) {
    if (cost[n - 1][c] + kEmptyCell * double(m - 1 - c) < cost[n - 1][last] + kEmptyCell * double(m - 1 - last)) last = c;
  }
  if (cost[n - 1][last] >= none) return {};
  std::vector<int> placed(n);
  int c = int(last);
  for (size_t i = n; i-- > 0;) {
    placed[i] = inked[size_t(c)];
    c = from[i][size_t(c)];
  }
  return placed;
}

std::optional<ScreenTextCorrection::CellReading> ScreenTextCorrection::spacedByCells(const std::vector<Word>& words) const {
  Word whole;
  whole.box = QRectF(0, 0, line_.width(), line_.height());
  // Small marks a pixel or two apart side by side are one sign (a bitmap font's tilde, quotes), and
  // so are marks a pixel apart no wider together than a glyph (a "k" whose arm lost its joint to
  // antialiasing).
  std::vector<Glyph> glyphs;
  const std::vector<Glyph> found = glyphsOf(whole);
  std::vector<int> widths;
  for (const Glyph& g : found) widths.push_back(g.box.width());
  std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
  const int usualWidth = widths.empty() ? 0 : widths[widths.size() / 2];
  for (const Glyph& g : found) {
    if (!glyphs.empty()) {
      Glyph& last = glyphs.back();
      const int gap = g.box.left() - last.box.right() - 1;
      const bool small = last.box.height() * 3 <= inkHeight() && g.box.height() * 3 <= inkHeight();
      if (gap <= 1 && (small || (last.box | g.box).width() <= usualWidth + 1)) {
        last.box |= g.box;
        last.marks.insert(last.marks.end(), g.marks.begin(), g.marks.end());
        continue;
      }
    }
    glyphs.push_back(g);
  }
  const std::optional<Cells> cells = fixedPitchCells(glyphs);
  if (!cells) return std::nullopt;
  // The cells each glyph covers.
  struct Span {
    int first, last;
    bool read = false;  // some symbol was read from it
  };
  std::vector<Span> spans;
  for (const Glyph& g : glyphs) {
    const int n = cellsSpanned(g.box.width(), cells->pitch);
    const double start = (g.box.left() + g.box.right() + 1) / 2.0 - n * cells->pitch / 2;
    const int first = int(std::lround((start - cells->phase) / cells->pitch));
    spans.push_back({first, first + n - 1});
  }
  std::vector<const Symbol*> symbols;
  for (const Word& word : words) {
    QString spelled;
    for (const Symbol& symbol : word.symbols) spelled += symbol.text;
    if (word.symbols.empty() || spelled != word.text) return std::nullopt;
    for (const Symbol& symbol : word.symbols) symbols.push_back(&symbol);
  }
  std::vector<int> inked;  // the cells glyphs cover, left to right
  for (const Span& s : spans) {
    for (int cell = s.first; cell <= s.last; ++cell) inked.push_back(cell);
  }
  // Each symbol in an inked cell, in order: the alignment nearest the recognizer's boxes, which are
  // often a few pixels off, where a cell may go without a symbol (an underscore left out) or take
  // two (a tilde read as two signs).
  std::map<int, QString> read;
  std::map<int, double> sureness;  // the least confidence of the signs read in each cell
  const std::vector<int> placed = alignToCells(symbols, inked, *cells);
  if (placed.empty()) return std::nullopt;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const int cell = placed[i];
    read[cell] += symbols[i]->text;
    const auto [at, added] = sureness.emplace(cell, symbols[i]->confidence);
    if (!added) at->second = std::min(at->second, symbols[i]->confidence);
  }
  for (Span& span : spans) {
    const auto next = read.lower_bound(span.first);
    span.read = next != read.end() && next->first <= span.last;
  }
  QString text;
  double least = 100;  // of the signs kept as read
  for (int cell = read.begin()->first; cell <= read.rbegin()->first; ++cell) {
    const auto at = std::find_if(spans.begin(), spans.end(), [&](const Span& s) { return cell >= s.first && cell <= s.last; });
    const Glyph* glyph = at == spans.end() ? nullptr : &glyphs[size_t(at - spans.begin())];
    const auto here = read.find(cell);
    if (!glyph) {
      // An empty cell is a space (every sign was placed in a cell with ink).
      if (!text.endsWith(QLatin1Char(' '))) text += QLatin1Char(' ');
    } else if (at->first == at->last && tildeShaped(*glyph, cells->pitch)) {
      text += QLatin1Char('~');
    } else if (const QChar bracket = at->first == at->last ? bracketOf(*glyph) : QChar(); !bracket.isNull()) {
      text += bracket;
    } else if (here != read.end()) {
      const QString sign = at->first == at->last ? cellSign(here->second, *glyph) : here->second;
      if (sign == here->second) least = std::min(least, sureness[cell]);
      text += sign;
    } else if (at->read) {
      continue;  // another cell of a glyph read as fewer signs than it spans
    } else if (at->first == at->last && underscoreShaped(*glyph, cells->pitch)) {
      text += QLatin1Char('_');
    } else {
      return std::nullopt;  // ink the reading has nothing for
    }
  }
  return CellReading{text.trimmed(), least};
}

std::optional<std::pair<ScreenTextCorrection::Word, ScreenTextCorrection::Word>> ScreenTextCorrection::splitAtSpace(
    const std::vector<Word>& words, size_t i) const {
  const Word& word = words[i];
  if (!unsure(word) || word.symbols.size() < 2 || baseline_ < 0) return std::nullopt;
  QString fromSymbols;
  for (const Symbol& s : word.symbols) fromSymbols += s.text;
  const std::vector<Glyph> glyphs = glyphsOf(word);
  // Only where each symbol has its own glyph: the space is then between two known symbols.
  if (fromSymbols != word.text || glyphs.size() != word.symbols.size()) return std::nullopt;
  size_t widest = 0;
  int widestGap = -1, otherGaps = 1;
  for (size_t k = 0; k + 1 < glyphs.size(); ++k) {
    const int gap = glyphs[k + 1].box.left() - glyphs[k].box.right() - 1;
    if (gap > widestGap) {
      otherGaps = std::max(otherGaps, widestGap);
      widest = k, widestGap = gap;
    } else {
      otherGaps = std::max(otherGaps, gap);
    }
  }
  // A word space of a proportional font is about a third of an em, letters stand a pixel or two
  // apart: a blank of over two fifths of the capitals' height, at least twice any other in the
  // word, between two letters or digits (beside a period or a comma the blank is the glyph's own).
  const int capitals = baseline_ - inkTop_ + 1;
  auto letterSized = [&](const Glyph& g) { return g.box.height() * 5 >= capitals * 3; };
  if (widestGap * 5 < capitals * 2 || widestGap < 2 * otherGaps || !letterSized(glyphs[widest]) ||
      !letterSized(glyphs[widest + 1])) {
    return std::nullopt;
  }
  // No narrower than the line's other word spaces allow.
  for (size_t j = 0; j + 1 < words.size(); ++j) {
    if (widestGap * 4 < gapBetween(words[j].box, words[j + 1].box) * 3) return std::nullopt;
  }
  Word left = word, right = word;
  left.symbols.assign(word.symbols.begin(), word.symbols.begin() + long(widest + 1));
  right.symbols.assign(word.symbols.begin() + long(widest + 1), word.symbols.end());
  left.text.clear();
  right.text.clear();
  for (const Symbol& s : left.symbols) left.text += s.text;
  for (const Symbol& s : right.symbols) right.text += s.text;
  left.box.setRight(glyphs[widest].box.right() + 1);
  right.box.setLeft(glyphs[widest + 1].box.left());
  return std::make_pair(std::move(left), std::move(right));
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
  // Then words that hold a word space, so that each piece is checked alone.
  for (size_t i = 0; i < words.size(); ++i) {
    if (auto split = splitAtSpace(words, i)) {
      words[i] = std::move(split->first);
      words.insert(words.begin() + long(i + 1), std::move(split->second));
    }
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
