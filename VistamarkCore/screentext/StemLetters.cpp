#include "screentext/StemLetters.h"
#include "screentext/ScreenPixels.h"

#include <algorithm>
#include <optional>

namespace vm::screentext {
namespace {

// A glyph's letters as its stems show them ("l" for a tall stem, "i" for a short one); nothing
// when the glyph is not stems alone.
std::optional<QString> stemsOf(const LineLetters& letters, const Glyph& glyph) {
  const QImage& line = letters.line();
  const int top = letters.xHeightTop(), bottom = letters.baseline();
  if (bottom - top < 3 || glyph.box.bottom() > bottom || glyph.box.top() > top) return std::nullopt;
  // Each column's lightest pixel over the small letters' rows, as darkness: a stem's column is dark
  // all the way down, the faint edge beside it lighter.
  std::vector<int> dark;
  for (int x = glyph.box.left(); x <= glyph.box.right(); ++x) {
    int lightest = 0;
    for (int y = top; y <= bottom; ++y) lightest = std::max(lightest, int(greyAt(line, x, y)));
    if (lightest >= kFaintInk) return std::nullopt;
    dark.push_back(255 - lightest);
  }
  // The stems: runs of columns darker than the columns either side, with a clear dip between two.
  std::vector<std::pair<int, int>> stems;  // first column, darkness
  const int n = int(dark.size());
  for (int i = 0; i < n;) {
    int j = i;
    while (j + 1 < n && dark[size_t(j + 1)] == dark[size_t(i)]) ++j;
    const int before = i > 0 ? dark[size_t(i - 1)] : 0, after = j + 1 < n ? dark[size_t(j + 1)] : 0;
    if (dark[size_t(i)] > before && dark[size_t(i)] > after) {
      if (!stems.empty()) {
        const int dip = *std::min_element(dark.begin() + stems.back().first, dark.begin() + i);
        if (dip * 5 > std::min(stems.back().second, dark[size_t(i)]) * 4) return std::nullopt;
      }
      stems.push_back({i, dark[size_t(i)]});
    }
    i = j + 1;
  }
  if (stems.empty()) return std::nullopt;
  // Tall: unbroken ink from the x-height up to the ascenders (an "i"'s dot stands apart).
  const int ascenders = letters.inkTop() + (letters.xHeightTop() - letters.inkTop()) / 3;
  QString read;
  for (const auto& [column, darkness] : stems) {
    const int x = glyph.box.left() + column;
    bool tall = top - letters.inkTop() >= 2;
    for (int y = top - 1; tall && y >= ascenders; --y) tall = 255 - greyAt(line, x, y) >= darkness * 3 / 5;
    // A short stem with no dot over it is part of another letter (a "u" or an "n" broken apart).
    bool dot = false;
    for (int y = letters.inkTop(); !tall && !dot && y < top - 1; ++y) {
      for (int dx = -1; dx <= 1 && !dot; ++dx) {
        dot = x + dx >= 0 && x + dx < line.width() && greyAt(line, x + dx, y) < kFaintInk;
      }
    }
    if (!tall && !dot) return std::nullopt;
    read += tall ? QLatin1Char('l') : QLatin1Char('i');
  }
  return read;
}

// A word's stem letters: runs of "l" and "i" between other letters ("*").
QStringList stemRuns(const QString& letters) {
  return letters.split(QLatin1Char('*'), Qt::SkipEmptyParts);
}

QChar stemOfSymbol(const QString& text) {
  if (text == QLatin1String("l") || text == QLatin1String("I") || text == QLatin1String("|")) return QLatin1Char('l');
  if (text == QLatin1String("i")) return QLatin1Char('i');
  return QLatin1Char('*');
}

}  // namespace

bool restoreStemLetters(std::vector<ScreenTextCorrection::Word>& words, const LineLetters& letters) {
  if (letters.empty()) return false;
  bool changed = false;
  for (auto& word : words) {
    const QString fromSymbols = word.spelled();
    if (word.symbols.empty() || fromSymbols != word.text) continue;
    QString drawn, read;
    for (const Glyph& g : letters.glyphsIn(word.box, true)) {
      const auto stems = stemsOf(letters, g);
      drawn += stems ? *stems : QStringLiteral("*");
    }
    for (const auto& s : word.symbols) read += stemOfSymbol(s.text);
    const QStringList drawnRuns = stemRuns(drawn), readRuns = stemRuns(read);
    if (drawnRuns.size() != readRuns.size() || drawnRuns.isEmpty()) continue;
    // The one run read a stem short, the others as long as drawn.
    qsizetype shortRun = -1;
    for (qsizetype r = 0; r < drawnRuns.size(); ++r) {
      if (drawnRuns[r].size() == readRuns[r].size()) continue;
      if (drawnRuns[r].size() != readRuns[r].size() + 1 || shortRun >= 0) {
        shortRun = -2;
        break;
      }
      shortRun = r;
    }
    if (shortRun < 0) continue;
    // Where the left-out stem goes: the first place the read run leaves the drawn one.
    const QString& want = drawnRuns[shortRun];
    const QString& have = readRuns[shortRun];
    qsizetype at = 0;
    while (at < have.size() && have[at] == want[at]) ++at;
    if (have.mid(at) != want.mid(at + 1)) continue;
    // The symbol index of the run's start.
    size_t first = 0;
    for (qsizetype r = 0, k = 0; k < read.size(); ++k) {
      if (read[k] == QLatin1Char('*')) continue;
      if (k > 0 && read[k - 1] != QLatin1Char('*')) continue;
      if (r++ == shortRun) {
        first = size_t(k);
        break;
      }
    }
    const size_t index = first + size_t(at);
    const auto& beside = word.symbols[std::min(index, word.symbols.size() - 1)];
    ScreenTextCorrection::Symbol added = beside;
    added.text = QString(want[at]);
    added.alternatives.clear();
    word.symbols.insert(word.symbols.begin() + long(index), added);
    word.text = word.spelled();
    changed = true;
  }
  return changed;
}

}  // namespace vm::screentext
