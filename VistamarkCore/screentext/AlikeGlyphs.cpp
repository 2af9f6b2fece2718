#include "screentext/AlikeGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "screentext/ScreenPixels.h"

namespace vm::screentext {
namespace {

// A pixel at least this share of the line's darkest ink is part of a glyph (faint grey text is
// prepared as faint as it is), and one of this share at least its antialiased edge.
constexpr double kGlyphInk = 0.5;
constexpr double kGlyphEdge = 0.125;

// A letter narrower or lower than this has too little shape to tell signs apart (a period is
// told from a comma by its pixels however small).
constexpr int kLeastGlyphWidth = 2;
constexpr int kLeastGlyphHeight = 5;

// Two glyphs of one sign differ by little more than their antialiased edges on other grounds.
constexpr int kMeanGlyphDifference = 16;
constexpr int kMostGlyphDifference = 96;

// Glyphs fewer than this many read are too few to outvote one.
constexpr int kGlyphsToSettle = 3;

// Whether a font may draw the two signs with the same pixels.
bool mayLookAlike(const QString& a, const QString& b) {
  static const QStringList pairs[] = {{QStringLiteral("I"), QStringLiteral("l"), QStringLiteral("|"), QStringLiteral("1")},
                                      {QStringLiteral("O"), QStringLiteral("0"), QStringLiteral("o")}};
  return std::any_of(std::begin(pairs), std::end(pairs), [&](const QStringList& p) { return p.contains(a) && p.contains(b); });
}

bool letterOrDigit(const QString& sign) {
  return sign.size() == 1 && sign.front().isLetterOrNumber() && sign.front().unicode() < 0x250;
}

// A period and a comma, which the recognizer confuses once enlarged and which only each other
// may settle.
bool periodOrComma(const QString& sign) { return sign == QLatin1String(".") || sign == QLatin1String(","); }

// Whether the glyphs of one group may take each other's sign.
bool ofOneKind(const QString& a, const QString& b) {
  return (letterOrDigit(a) && letterOrDigit(b)) || (periodOrComma(a) && periodOrComma(b));
}

bool sameGlyphInk(const GlyphInk& a, const GlyphInk& b) {
  if (a.width != b.width || a.height != b.height || a.ink.size() != b.ink.size()) return false;
  int sum = 0;
  for (size_t i = 0; i < a.ink.size(); ++i) {
    const int d = std::abs(int(a.ink[i]) - int(b.ink[i]));
    if (d > kMostGlyphDifference) return false;
    sum += d;
  }
  return sum <= kMeanGlyphDifference * int(a.ink.size());
}

// The ink of `grey` (dark on white) in columns [left, right], over the rows where some pixel is at
// least `faintest` below white (faint edges count: a comma's tail, below a period's rows). None for
// a `letter` too small to tell.
GlyphInk inkIn(const GreyPixels& grey, int left, int right, int faintest, bool letter) {
  int top = grey.height(), bottom = -1, darkest = 0;
  for (int y = 0; y < grey.height(); ++y) {
    const GreyRow row = grey.row(y);
    for (int x = left; x <= right; ++x) {
      const int d = 255 - row[x];
      darkest = std::max(darkest, d);
      if (d >= faintest) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  GlyphInk glyph;
  if (bottom < top || darkest == 0) return glyph;
  if (letter && (right - left + 1 < kLeastGlyphWidth || bottom - top + 1 < kLeastGlyphHeight)) return glyph;
  glyph.width = right - left + 1;
  glyph.height = bottom - top + 1;
  glyph.ink.reserve(size_t(glyph.width * glyph.height));
  for (int y = top; y <= bottom; ++y) {
    const GreyRow row = grey.row(y);
    for (int x = left; x <= right; ++x) glyph.ink.push_back(uint8_t((255 - row[x]) * 255 / darkest));
  }
  return glyph;
}

}  // namespace

GlyphLine glyphLineOf(const QImage& line, const std::vector<ScreenTextCorrection::Word>& words) {
  GlyphLine read;
  for (const auto& word : words) read.asRead.append(word.text);
  read.words = read.asRead;
  if (line.isNull() || line.format() != QImage::Format_Grayscale8) return read;
  const GreyPixels grey(line);
  const int w = grey.width();
  int darkest = 0;
  for (int y = 0; y < grey.height(); ++y) {
    const GreyRow row = grey.row(y);
    for (int x = 0; x < w; ++x) darkest = std::max(darkest, 255 - row[x]);
  }
  const int least = std::max(1, int(std::lround(darkest * kGlyphInk))), edge = std::max(1, int(std::lround(darkest * kGlyphEdge)));
  auto inkColumn = [&](int x) {
    for (int y = 0; y < grey.height(); ++y) {
      if (255 - grey.row(y)[x] >= least) return true;
    }
    return false;
  };
  std::vector<bool> ink(size_t(std::max(w, 0)));
  for (int x = 0; x < w; ++x) ink[size_t(x)] = inkColumn(x);
  for (size_t k = 0; k < words.size(); ++k) {
    const auto& symbols = words[k].symbols;
    if (symbols.empty() || words[k].spelled() != words[k].text) continue;
    // The recognizer's boxes of a word's symbols are rough (a narrow "i" may hold its neighbour):
    // its glyphs are the runs of ink columns in the word's box, one per symbol in order, or none
    // are taken (glyphs that touch, a sign of two marks).
    const int from = std::max(0, int(std::floor(words[k].box.left()))),
              to = std::min(w - 1, int(std::ceil(words[k].box.right())) - 1);
    std::vector<std::pair<int, int>> runs;
    for (int x = from; x <= to; ++x) {
      if (!ink[size_t(x)]) continue;
      int right = x;
      while (right + 1 < w && ink[size_t(right + 1)]) ++right;
      runs.emplace_back(x, right);
      x = right;
    }
    if (runs.size() != symbols.size() || (from > 0 && ink[size_t(from - 1)] && runs.front().first == from)) continue;
    // Each run must lie within its symbol's box, give or take a pixel: the boxes and the runs agree.
    bool agree = true;
    for (size_t s = 0; s < symbols.size() && agree; ++s) {
      agree = runs[s].first >= symbols[s].box.left() - 1 && runs[s].second + 1 <= symbols[s].box.right() + 1;
    }
    if (!agree) continue;
    int at = 0;
    for (size_t s = 0; s < symbols.size(); at += int(symbols[s].text.size()), ++s) {
      const bool letter = letterOrDigit(symbols[s].text);
      if (!letter && !periodOrComma(symbols[s].text)) continue;
      GlyphInk glyph = inkIn(grey, runs[s].first, runs[s].second, edge, letter);
      if (glyph.ink.empty()) continue;
      read.glyphs.push_back({std::move(glyph), symbols[s].text, int(k), at});
    }
  }
  return read;
}

void settleAlikeGlyphs(const std::vector<GlyphLine*>& lines) {
  // Groups of glyphs with the same pixels, each by its first glyph.
  std::vector<std::vector<ReadGlyph*>> groups;
  for (GlyphLine* line : lines) {
    for (ReadGlyph& glyph : line->glyphs) {
      auto group = std::find_if(groups.begin(), groups.end(),
                                [&](const auto& g) { return sameGlyphInk(g.front()->pixels, glyph.pixels); });
      if (group == groups.end()) {
        groups.push_back({&glyph});
      } else {
        group->push_back(&glyph);
      }
    }
  }
  std::map<const ReadGlyph*, GlyphLine*> lineOf;
  for (GlyphLine* line : lines) {
    for (ReadGlyph& glyph : line->glyphs) lineOf[&glyph] = line;
  }
  for (const auto& group : groups) {
    if (int(group.size()) < kGlyphsToSettle) continue;
    std::map<QString, int> votes;
    for (const ReadGlyph* glyph : group) ++votes[glyph->sign];
    const auto most = std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most->second < 2 || most->second * 2 <= int(group.size())) continue;
    const QString sign = most->first;
    for (ReadGlyph* glyph : group) {
      if (glyph->sign == sign || mayLookAlike(glyph->sign, sign) || !ofOneKind(glyph->sign, sign)) continue;
      GlyphLine& line = *lineOf[glyph];
      QString& word = line.words[glyph->word];
      if (glyph->at >= word.size()) continue;
      word.replace(glyph->at, 1, sign);
      glyph->sign = sign;
      line.changed = true;
    }
  }
}

QString withSettledWords(const QString& text, const GlyphLine& line) {
  if (!line.changed) return text;
  if (text.split(QLatin1Char(' '), Qt::SkipEmptyParts) != line.asRead) return text;
  return line.words.join(QLatin1Char(' '));
}

}  // namespace vm::screentext
