#include "screentext/LoneLines.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "screentext/LineLetters.h"
#include "screentext/ScreenPixels.h"

namespace vm::screentext {
namespace {

// A line no wider than this many times its height is short: a number of a few digits.
constexpr int kShortLineWidths = 3;

// A column is read in pieces of at most this many lines: enough for the glyphs to be among others
// of their kind, few enough for a long gutter to stay a short picture.
constexpr size_t kColumnPiece = 10;

// A line read beside others takes that reading when each of its glyphs was read at least this sure
// (0-100).
constexpr double kBesideGlyphConfidence = 85;

// A line read at least this sure (0-100) on its own is read beside a lost one of its row.
constexpr double kSureNeighbour = 90;

// A lost line is read beside a neighbour of its row no further than this many line heights away
// (code indented a few levels after its line number).
constexpr int kRowNeighbourHeights = 5;

// A line of at most this many glyphs read unsurely takes the readings of glyphs of its pixels read
// surely elsewhere.
constexpr qsizetype kFewGlyphs = 3;

// Two glyphs whose pixels differ by no more than this on average (0-255) are one glyph.
constexpr int kAlikeShade = 12;

bool isShortLine(const ScreenTextPreparation::Block& block) {
  return block.singleLine && !block.line.isNull() && block.source.height() > 0 &&
         block.source.width() <= kShortLineWidths * block.source.height();
}

// Whether two short lines stand in one column: one above the other, letters of about one height,
// a side of each in line with the other's (a gutter's numbers are set flush right, "9" above "10").
bool sameColumn(const QRect& a, const QRect& b) {
  const int low = std::min(a.height(), b.height()), high = std::max(a.height(), b.height());
  const bool apartVertically = a.bottom() < b.top() || b.bottom() < a.top();
  return apartVertically && high * 4 <= low * 5 &&
         (std::abs(a.right() - b.right()) <= 1 || std::abs(a.left() - b.left()) <= 1);
}

int findRoot(std::vector<size_t>& parent, size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return int(i);
}

// Whether the glyph at `a` in `lineA` has the pixels of the one at `b` in `lineB`: boxes of one
// size, and on average the same shade give or take a little (antialiasing drawn at another
// fraction of a pixel differs by more).
bool alikeGlyphs(const QImage& lineA, const QRect& a, const QImage& lineB, const QRect& b) {
  if (a.size() != b.size() || a.isEmpty()) return false;
  long difference = 0;
  for (int y = 0; y < a.height(); ++y) {
    const GreyRow rowA = greyRow(lineA, a.top() + y), rowB = greyRow(lineB, b.top() + y);
    for (int x = 0; x < a.width(); ++x) difference += std::abs(int(rowA[a.left() + x]) - int(rowB[b.left() + x]));
  }
  return difference <= long(kAlikeShade) * a.width() * a.height();
}

}  // namespace

std::vector<std::vector<size_t>> shortLineColumns(const std::vector<ScreenTextPreparation::Block>& blocks) {
  std::vector<size_t> shortOnes;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (isShortLine(blocks[i])) shortOnes.push_back(i);
  }
  std::vector<size_t> parent(shortOnes.size());
  std::iota(parent.begin(), parent.end(), size_t(0));
  for (size_t a = 0; a < shortOnes.size(); ++a) {
    for (size_t b = a + 1; b < shortOnes.size(); ++b) {
      if (sameColumn(blocks[shortOnes[a]].source, blocks[shortOnes[b]].source)) {
        parent[size_t(findRoot(parent, a))] = size_t(findRoot(parent, b));
      }
    }
  }
  std::vector<std::vector<size_t>> groups(shortOnes.size());
  for (size_t a = 0; a < shortOnes.size(); ++a) groups[size_t(findRoot(parent, a))].push_back(shortOnes[a]);
  std::vector<std::vector<size_t>> columns;
  for (std::vector<size_t>& group : groups) {
    if (group.size() < 2) continue;
    std::sort(group.begin(), group.end(),
              [&](size_t a, size_t b) { return blocks[a].source.top() < blocks[b].source.top(); });
    // Pieces of about one length, none of a single line.
    const size_t pieces = (group.size() + kColumnPiece - 1) / kColumnPiece;
    for (size_t k = 0; k < pieces; ++k) {
      const size_t from = group.size() * k / pieces, to = group.size() * (k + 1) / pieces;
      columns.emplace_back(group.begin() + long(from), group.begin() + long(to));
    }
  }
  return columns;
}

QImage sideBySide(const std::vector<const QImage*>& lines, const std::vector<int>& tops, const std::vector<int>& gaps,
                  std::vector<std::pair<int, int>>& places) {
  int width = 0, height = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    width += gaps[k] + lines[k]->width();
    height = std::max(height, tops[k] + lines[k]->height());
  }
  width += gaps.empty() ? 0 : gaps.front();
  QImage row(std::max(1, width), std::max(1, height), QImage::Format_Grayscale8);
  row.fill(255);
  places.clear();
  QPainter painter(&row);
  int x = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    x += gaps[k];
    painter.drawImage(QPoint(x, tops[k]), *lines[k]);
    places.emplace_back(x, x + lines[k]->width() - 1);
    x += lines[k]->width();
  }
  painter.end();
  return row;
}

namespace {

// `indices`' lines of `blocks` read as one line of text, placed as sideBySide places them; each
// line's reading taken from the glyphs read in its place.
std::vector<PlaceReading> readBeside(const LineSymbolReader& read, const ScreenTextPreparation& preparation,
                                     const std::vector<ScreenTextPreparation::Block>& blocks,
                                     const std::vector<size_t>& indices, const std::vector<int>& tops,
                                     const std::vector<int>& gaps) {
  std::vector<const QImage*> lines;
  for (const size_t i : indices) lines.push_back(&blocks[i].line);
  std::vector<std::pair<int, int>> places;
  const QImage row = sideBySide(lines, tops, gaps, places);
  // Prepared as a line of the row's height: each glyph enlarged as much as on its own.
  ScreenTextPreparation::Block whole;
  whole.source = row.rect();
  const ScreenTextPreparation::Block block = preparation.reprepared(whole, row);
  std::vector<PlaceReading> readings(indices.size());
  if (block.image.format() != QImage::Format_Grayscale8) return readings;
  std::vector<bool> wordStarted(indices.size(), false);
  for (const ReadSymbol& symbol : read(block)) {
    const double centre = block.toSource(symbol.box).center().x();
    for (size_t k = 0; k < places.size(); ++k) {
      if (centre < places[k].first - 1 || centre > places[k].second + 1) continue;
      PlaceReading& slot = readings[k];
      if (symbol.startsWord && wordStarted[k]) slot.text += QLatin1Char(' ');
      slot.leastConfidence = slot.text.isEmpty() ? symbol.confidence : std::min(slot.leastConfidence, symbol.confidence);
      slot.text += symbol.text;
      wordStarted[k] = true;
    }
  }
  return readings;
}

}  // namespace

bool holdsInColumn(const std::vector<ScreenTextPreparation::Block>& blocks, const std::vector<size_t>& column,
                   const std::vector<PlaceReading>& places, size_t k) {
  // Each line's glyphs with the character read for each, where it read one for each glyph.
  struct ReadGlyph {
    const QImage* line;
    QRect box;
    QChar character;
  };
  std::vector<std::vector<ReadGlyph>> read(column.size());
  for (size_t j = 0; j < column.size(); ++j) {
    const QImage& line = blocks[column[j]].line;
    const QString& text = places[j].text;
    const LineLetters letters(line);
    if (letters.empty()) continue;
    const auto glyphs = letters.glyphsIn(QRectF(line.rect()));
    if (glyphs.empty() || qsizetype(glyphs.size()) != text.size()) continue;
    for (size_t g = 0; g < glyphs.size(); ++g) read[j].push_back({&line, glyphs[g].box, text[qsizetype(g)]});
  }
  const QString& text = places[k].text;
  if (read[k].empty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) {
    return false;
  }
  for (const ReadGlyph& mine : read[k]) {
    for (const auto& others : read) {
      for (const ReadGlyph& other : others) {
        if (other.character != mine.character && alikeGlyphs(*mine.line, mine.box, *other.line, other.box)) return false;
      }
    }
  }
  return true;
}

namespace {

// The glyphs `line` (dark text on white, at its own size) shows.
size_t glyphCount(const QImage& line) {
  const LineLetters letters(line);
  return letters.empty() ? 0 : letters.glyphsIn(QRectF(line.rect())).size();
}

// Whether block `j` is a located line read on its own as one line, surely.
bool readSurelyAlone(const std::vector<ScreenTextPreparation::Block>& blocks, const std::vector<AloneReading>& alone,
                     size_t j) {
  return blocks[j].singleLine && !blocks[j].line.isNull() && alone[j].lines == 1 && alone[j].confidence >= kSureNeighbour;
}

// The line read surely on its own that stands nearest before block `i` in its row (its line number
// before a line of code), or else nearest after it; -1 when there is none.
int sureNeighbourInRow(const std::vector<ScreenTextPreparation::Block>& blocks, const std::vector<AloneReading>& alone,
                       size_t i) {
  const QRect me = blocks[i].source;
  int best = -1, bestGap = INT32_MAX;
  bool bestBefore = false;
  for (size_t j = 0; j < blocks.size(); ++j) {
    const QRect other = blocks[j].source;
    if (j == i || !readSurelyAlone(blocks, alone, j)) continue;
    const int overlap = std::min(me.bottom(), other.bottom()) - std::max(me.top(), other.top()) + 1;
    if (overlap * 2 < std::min(me.height(), other.height())) continue;
    const bool before = other.right() < me.left();
    const int gap = before ? me.left() - other.right() - 1 : other.left() - me.right() - 1;
    if (gap < 0 || gap > kRowNeighbourHeights * std::max(me.height(), other.height())) continue;
    if (best < 0 || (before && !bestBefore) || (before == bestBefore && gap < bestGap)) {
      best = int(j), bestGap = gap, bestBefore = before;
    }
  }
  return best;
}

// The line read surely on its own that stands nearest above or below block `i` (its command above
// a lone "0" a command printed), a line's height away at most, over some of its columns, in letters
// of about its height; -1 when there is none. Asked of a line with no neighbour in its row.
int sureNeighbourAboveOrBelow(const std::vector<ScreenTextPreparation::Block>& blocks,
                              const std::vector<AloneReading>& alone, size_t i, int capitals) {
  const QRect me = blocks[i].source;
  int best = -1, bestGap = INT32_MAX;
  for (size_t j = 0; j < blocks.size(); ++j) {
    const QRect other = blocks[j].source;
    if (j == i || !readSurelyAlone(blocks, alone, j) || other.right() < me.left() || me.right() < other.left()) continue;
    const int gap = other.bottom() < me.top() ? me.top() - other.bottom() - 1 : other.top() - me.bottom() - 1;
    if (gap < 0 || gap > std::max(me.height(), other.height()) || gap >= bestGap) continue;
    const LineLetters letters(blocks[j].line);
    const int low = std::min(capitals, letters.capitals()), high = std::max(capitals, letters.capitals());
    if (letters.empty() || high * 4 > low * 5) continue;
    best = int(j), bestGap = gap;
  }
  return best;
}

QString withoutBlanks(QString text) {
  text.remove(QLatin1Char(' '));
  return text;
}

// The glyphs of `line` (dark text on white, at its own size) with the character `text` holds for
// each, word by word: the line's glyphs parted at its widest blanks into as many words as the text
// has, each word's glyphs taking its characters where there are as many. Words whose glyphs
// differ in number from their characters (a dot a glyph of its own) and lines whose word blanks are
// not clearly wider than the blanks between letters give none.
std::vector<std::pair<QRect, QChar>> glyphCharacters(const QImage& line, const QString& text) {
  const LineLetters letters(line);
  if (letters.empty()) return {};
  const auto glyphs = letters.glyphsIn(QRectF(line.rect()));
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty() || glyphs.size() < size_t(words.size())) return {};
  std::vector<size_t> byGap(glyphs.size() - 1);
  std::iota(byGap.begin(), byGap.end(), size_t(0));
  std::sort(byGap.begin(), byGap.end(), [&](size_t a, size_t b) {
    return LineLetters::gap(glyphs[a], glyphs[a + 1]) > LineLetters::gap(glyphs[b], glyphs[b + 1]);
  });
  const size_t breaks = size_t(words.size()) - 1;
  if (breaks < byGap.size()) {
    const int narrowestBreak = breaks == 0 ? INT32_MAX : LineLetters::gap(glyphs[byGap[breaks - 1]], glyphs[byGap[breaks - 1] + 1]);
    const int widestInside = LineLetters::gap(glyphs[byGap[breaks]], glyphs[byGap[breaks] + 1]);
    if (narrowestBreak < 2 * std::max(widestInside, 1)) return {};
  }
  std::vector<size_t> ends(byGap.begin(), byGap.begin() + long(breaks));  // a word's last glyph
  std::sort(ends.begin(), ends.end());
  ends.push_back(glyphs.size() - 1);
  std::vector<std::pair<QRect, QChar>> found;
  size_t first = 0;
  for (qsizetype w = 0; w < words.size(); ++w) {
    const size_t last = ends[size_t(w)];
    if (last - first + 1 == size_t(words[w].size())) {
      for (size_t g = first; g <= last; ++g) found.emplace_back(glyphs[g].box, words[w][qsizetype(g - first)]);
    }
    first = last + 1;
  }
  return found;
}

// Each block's glyphs with their characters (glyphCharacters) where it read surely on its own as
// one line; none for the others.
using GlyphCharacters = std::vector<std::vector<std::pair<QRect, QChar>>>;
GlyphCharacters sureGlyphCharacters(const std::vector<ScreenTextPreparation::Block>& blocks,
                                    const std::vector<AloneReading>& alone) {
  GlyphCharacters found(blocks.size());
  for (size_t j = 0; j < blocks.size(); ++j) {
    if (readSurelyAlone(blocks, alone, j)) found[j] = glyphCharacters(blocks[j].line, alone[j].text);
  }
  return found;
}

// For each glyph of block `i`'s line, the character the lines read surely on their own (`sure`)
// read for every glyph of the same pixels they show (a terminal draws a sign alike wherever it
// stands); a null character where none shows its pixels or they were read as different characters.
std::vector<QChar> readingsOfAlikeGlyphs(const std::vector<ScreenTextPreparation::Block>& blocks,
                                         const GlyphCharacters& sure, size_t i) {
  const QImage& line = blocks[i].line;
  const auto mine = LineLetters(line).glyphsIn(QRectF(line.rect()));
  std::vector<QChar> found(mine.size());
  std::vector<bool> disagree(mine.size(), false);
  for (size_t j = 0; j < blocks.size(); ++j) {
    if (j == i) continue;
    const QImage& other = blocks[j].line;
    for (const auto& [box, read] : sure[j]) {
      for (size_t g = 0; g < mine.size(); ++g) {
        if (!alikeGlyphs(line, mine[g].box, other, box)) continue;
        disagree[g] = disagree[g] || (!found[g].isNull() && found[g] != read);
        found[g] = read;
      }
    }
  }
  for (size_t g = 0; g < found.size(); ++g) {
    if (disagree[g]) found[g] = QChar();
  }
  return found;
}

// `text` with its characters but blanks, one for each glyph in order, replaced by the `alike`
// reading of that glyph where it has one.
QString withAlikeCharacters(QString text, const std::vector<QChar>& alike) {
  for (qsizetype at = 0, g = 0; at < text.size() && g < qsizetype(alike.size()); ++at) {
    if (text[at] == QLatin1Char(' ')) continue;
    if (!alike[size_t(g)].isNull()) text[at] = alike[size_t(g)];
    ++g;
  }
  return text;
}

// Whether a neighbour read beside a lost line reads as it did alone: the same characters, or in a
// line of six or more one character changed ("= @" beside, "= 0" alone), which tells as well that
// the row was read as the line was.
bool readsAsAlone(const QString& beside, const QString& alone) {
  const QString a = withoutBlanks(beside), b = withoutBlanks(alone);
  if (a == b) return true;
  if (a.size() != b.size() || a.size() < 6) return false;
  int changed = 0;
  for (qsizetype k = 0; k < a.size(); ++k) changed += a[k] != b[k];
  return changed <= 1;
}

}  // namespace

std::vector<std::optional<PlaceReading>> readLostLinesBesideOthers(const LineSymbolReader& read,
                                                                  const ScreenTextPreparation& preparation,
                                                                  const std::vector<ScreenTextPreparation::Block>& blocks,
                                                                  const std::vector<AloneReading>& alone, double lostBelow) {
  std::vector<std::optional<PlaceReading>> found(blocks.size());
  auto lost = [&](size_t i) {
    return blocks[i].singleLine && !blocks[i].line.isNull() &&
           (alone[i].lines == 0 || (alone[i].lines == 1 && alone[i].confidence < lostBelow));
  };
  for (const std::vector<size_t>& column : shortLineColumns(blocks)) {
    if (std::none_of(column.begin(), column.end(), lost)) continue;
    // Their bottoms in line, a space wider than a word's between them.
    int height = 0;
    for (const size_t i : column) height = std::max(height, blocks[i].line.height());
    std::vector<int> tops, gaps(column.size(), 2 * height);
    for (const size_t i : column) tops.push_back(height - blocks[i].line.height());
    const std::vector<PlaceReading> places = readBeside(read, preparation, blocks, column, tops, gaps);
    for (size_t k = 0; k < column.size(); ++k) {
      if (lost(column[k]) && places[k].leastConfidence >= kBesideGlyphConfidence && holdsInColumn(blocks, column, places, k)) {
        found[column[k]] = places[k];
      }
    }
  }
  // Worked out once, when a line first asks.
  std::optional<GlyphCharacters> sure;
  auto alikeReadings = [&](size_t i) {
    if (!sure) sure = sureGlyphCharacters(blocks, alone);
    return readingsOfAlikeGlyphs(blocks, *sure, i);
  };
  // Whether the lost line `i` read beside the sure line `j` (placed first on the row when
  // `before`) holds: the neighbour reads as it did alone, and each glyph of the lost line is read,
  // surely.
  auto holdsBeside = [&](size_t i, size_t j, bool before, const std::vector<int>& tops, const std::vector<int>& gaps) {
    const std::vector<size_t> row = before ? std::vector<size_t>{j, i} : std::vector<size_t>{i, j};
    const std::vector<PlaceReading> places = readBeside(read, preparation, blocks, row, tops, gaps);
    const PlaceReading& mine = places[before ? 1 : 0];
    const PlaceReading& theirs = places[before ? 0 : 1];
    const bool holds = readsAsAlone(theirs.text, alone[j].text) && mine.leastConfidence >= kBesideGlyphConfidence &&
                       size_t(withoutBlanks(mine.text).size()) == glyphCount(blocks[i].line);
    if (holds) found[i] = mine;
    return holds;
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (found[i] || !lost(i)) continue;
    if (const int j = sureNeighbourInRow(blocks, alone, i); j >= 0) {
      // As they stand on the screen, a word's space or more apart.
      const bool before = blocks[size_t(j)].source.left() < blocks[i].source.left();
      const QRect first = blocks[before ? size_t(j) : i].source, second = blocks[before ? i : size_t(j)].source;
      const int top = std::min(first.top(), second.top()), height = std::max(first.height(), second.height());
      holdsBeside(i, size_t(j), before, {first.top() - top, second.top() - top},
                  {height, std::max(height / 2, second.left() - first.right() - 1)});
      continue;
    }
    // Alone on its row (a command's output of one glyph): after the line above or below it, the
    // baselines in line, a few spaces apart.
    const LineLetters mine(blocks[i].line);
    if (mine.empty()) continue;
    const int j = sureNeighbourAboveOrBelow(blocks, alone, i, mine.capitals());
    if (j < 0) continue;
    const LineLetters theirs(blocks[size_t(j)].line);
    const int baseline = std::max(mine.baseline(), theirs.baseline());
    const int height = std::max(blocks[i].source.height(), blocks[size_t(j)].source.height());
    if (!holdsBeside(i, size_t(j), true, {baseline - theirs.baseline(), baseline - mine.baseline()}, {height, 2 * height}))
      continue;
    // A glyph read beside the one line takes what every glyph of its pixels on the other sure lines
    // was read as: a small "0" with a dot inside reads "8" after a line with no zero in it.
    found[i]->text = withAlikeCharacters(found[i]->text, alikeReadings(i));
  }
  // A glyph or two read alone, unsurely: where every glyph shows the pixels of glyphs the sure
  // lines read as one character, those characters (a dotted zero read "8" below a listing of
  // zeros).
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (found[i] || !blocks[i].singleLine || blocks[i].line.isNull() || alone[i].lines != 1 ||
        alone[i].confidence >= kSureNeighbour) {
      continue;
    }
    const QString read = withoutBlanks(alone[i].text);
    if (read.isEmpty() || read.size() > kFewGlyphs || size_t(read.size()) != glyphCount(blocks[i].line)) continue;
    const std::vector<QChar> alike = alikeReadings(i);
    if (std::any_of(alike.begin(), alike.end(), [](QChar c) { return c.isNull(); })) continue;
    const QString text = withAlikeCharacters(alone[i].text, alike);
    if (text != alone[i].text) found[i] = PlaceReading{text, kSureNeighbour};
  }
  return found;
}

}  // namespace vm::screentext
