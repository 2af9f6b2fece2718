// The fixed-pitch part of ScreenTextCorrection: a line in a fixed-pitch font spaced by its
// character cells (the signs whose shape in a cell no other sign has are CellSigns').
#include "screentext/ScreenTextCorrection.h"

#include "screentext/CellAlignment.h"
#include "screentext/CorrectionRules.h"
#include "screentext/LineMarks.h"
#include "screentext/ScreenPixels.h"
#include "screentext/StrokeShapes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>

namespace vm {

using namespace screentext;

namespace {

// The cells a glyph `width` pixels wide fills: glyphs that touch fill a cell each (each narrower
// than its cell, so together they may be only half a cell wider than one).
int cellsSpanned(int width, double pitch) {
  return std::max(1, int(std::ceil((width - 1.5) / pitch)));
}

// How far a fixed-pitch glyph's middle may lie from its cell's: this share of the pitch, and a
// quarter pixel.
constexpr double kCellTolerance = 0.12;
// A font may set a narrow glyph off its cell's middle (Monoid's "l"): one glyph in this many may
// stray from its place by up to this share of the pitch.
constexpr int kStrayShare = 12;
constexpr double kMostStray = 0.3;
// The largest root mean square of those distances, as a share of the pitch.
constexpr double kCellSpread = 0.085;

}  // namespace


std::optional<ScreenTextCorrection::Cells> ScreenTextCorrection::fixedPitchCells(const std::vector<Glyph>& glyphs,
                                                                                 std::optional<int> screenPitch) const {
  // Too few glyphs fit some pitch by chance, but for the pitch the picture's other lines show.
  constexpr size_t kFewestGlyphs = 6;
  const bool few = glyphs.size() < kFewestGlyphs;
  const bool byScreen = few && screenPitch && CorrectionRules::on(CorrectionRule::ShortLineCells);
  if ((few && !byScreen) || glyphs.empty()) return std::nullopt;
  const size_t fewest = byScreen ? 2 : kFewestGlyphs;
  std::vector<int> widths;
  for (const Glyph& g : glyphs) widths.push_back(g.box.width());
  std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
  const double usualWidth = widths[widths.size() / 2];
  // A line of flat signs alone (a traceback's "^^^^" or "~~~~" under its code) is lower than its
  // cells are wide: its glyphs' widths tell their size, and its pitch may reach past its height.
  if (std::max(inkHeight(), onlyFlatMarks_ ? int(usualWidth) : 0) < 6) return std::nullopt;
  // A fixed-pitch font draws each glyph in the middle of its cell (wide ones fill it, narrow ones
  // such as "i", "." and ":" sit in its middle), so the glyphs' middles lie on a grid. Glyphs that
  // touch span whole cells. Proportional text fits no pitch: its narrow glyphs sit close to their
  // neighbours. Every pitch between the usual glyph's width and the line's height is tried; the one
  // the middles fit best is kept.
  std::optional<Cells> best;
  double bestSpread = 0;
  const double from = byScreen ? double(*screenPitch) : std::max(3.0, usualWidth * 0.8);
  const double to = byScreen ? double(*screenPitch) : std::max(double(inkHeight()), onlyFlatMarks_ ? 1.5 * usualWidth : 0.0);
  for (double pitch = from; pitch <= to; pitch += 0.02) {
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
    if (singles * 5 < glyphs.size() * 3 || singles < fewest) continue;
    Cells cells;
    cells.pitch = pitch;
    cells.phase = std::atan2(sy, sx) / (2 * M_PI) * pitch - pitch / 2;
    double spread = 0;
    int lastCell = INT_MIN;
    bool fits = true;
    // A word's letters stand in cells side by side: a pitch that leaves a cell between every two
    // glyphs is half the font's (glyphs 4 px wide, 3 px apart at 10 px fit a pitch of 3.5 as well).
    bool sideBySide = false;
    int strayed = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const Glyph& g = glyphs[i];
      const int spans = cellsSpanned(g.box.width(), pitch);
      if (g.box.width() > spans * pitch + 1.5) {
        fits = false;
        break;
      }
      const double middle = (g.box.left() + g.box.right() + 1) / 2.0;
      const double first = middle - spans * pitch / 2;  // where its first cell starts
      const int cell = int(std::lround((first - cells.phase) / pitch));
      const double off = first - (cells.phase + cell * pitch);
      // A glyph with no column between it and a neighbour may reach a pixel into the neighbour's
      // cell (an "r"'s arm beside a "w" at 10 px).
      const bool touching = (i > 0 && g.box.left() == glyphs[i - 1].box.right() + 1) ||
                            (i + 1 < glyphs.size() && glyphs[i + 1].box.left() == g.box.right() + 1);
      // Each glyph in cells of its own, left to right, but for a few that stray a little.
      const bool strays = std::abs(off) > tolerance + (touching ? 1 : 0);
      const bool mayStray = strays && std::abs(off) <= kMostStray * pitch && (strayed + 1) * kStrayShare <= int(glyphs.size());
      if ((strays && !mayStray) || cell <= lastCell) {
        fits = false;
        break;
      }
      strayed += strays;
      sideBySide = sideBySide || cell == lastCell + 1;
      lastCell = cell + spans - 1;
      spread += (off / pitch) * (off / pitch);
    }
    // (The screen's pitch is no half of another: signs a blank cell apart, "x = 1", keep it.)
    if (fits && (sideBySide || byScreen) && (!best || spread < bestSpread)) best = cells, bestSpread = spread;
  }
  // Fixed-pitch glyphs sit within a tenth of a cell of their place (hinting to whole pixels moves
  // them by up to half a pixel); proportional text that happens to fit some pitch strays by a fifth
  // or more.
  if (best && std::sqrt(bestSpread / double(glyphs.size())) > kCellSpread) best.reset();
  return best;
}

std::optional<ScreenTextCorrection::CellReading> ScreenTextCorrection::spacedByCells(const std::vector<Word>& words,
                                                                                      std::optional<int> screenPitch) const {
  if (!CorrectionRules::on(CorrectionRule::FixedPitchSpacing)) return std::nullopt;
  Word whole;
  whole.box = QRectF(0, 0, line_.width(), line_.height());
  // Small marks a pixel or two apart side by side are one sign (a bitmap font's tilde, quotes), and
  // so are marks a pixel apart no wider together than a glyph (a "k" whose arm lost its joint to
  // antialiasing).
  std::vector<Glyph> glyphs;
  const std::vector<Glyph> found = glyphsOf(whole);
  // The usual width of letters: of glyphs half the line's height at least (an antialiased stroke
  // too faint to be ink leaves fragments of a glyph a few pixels high).
  std::vector<int> widths;
  for (const Glyph& g : found) {
    if (g.box.height() * 2 >= inkHeight()) widths.push_back(g.box.width());
  }
  std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
  const int usualWidth = widths.empty() ? 0 : widths[widths.size() / 2];
  for (const Glyph& g : found) {
    if (!glyphs.empty()) {
      Glyph& last = glyphs.back();
      const int gap = g.box.left() - last.box.right() - 1;
      // Small marks at one height: a quote beside an underscore is two signs.
      const bool small = last.box.height() * 3 <= inkHeight() && g.box.height() * 3 <= inkHeight() &&
                         last.box.top() <= g.box.bottom() && g.box.top() <= last.box.bottom();
      // So are marks at one height in the ink's upper half, however tall: a double quote's ticks.
      const bool high = std::abs(last.box.top() - g.box.top()) <= 1 &&
                        std::max(last.box.bottom(), g.box.bottom()) < inkTop_ + inkHeight() / 2;
      const int together = (last.box | g.box).width();
      const bool narrow = together <= usualWidth + 1;
      // A sliver a pixel wide beside a glyph is the end of its stroke cut off by antialiasing (a
      // "w" at 10 px), when together they are no wider than a cell can be.
      const bool sliver = std::min(last.box.width(), g.box.width()) == 1 && !small && together <= usualWidth + 2;
      // Halves with no column between them, together as wide as a cell can be: a wide glyph
      // split where antialiasing left its joint too faint ("w" at 11 px).
      const bool halves = gap == 0 && together <= usualWidth + 2;
      // So is a glyph's thin end with no column between it and the glyphs that touch it (the last
      // stroke of a "w" at 14 px apart from the "r" and the strokes touching it in "-rw-").
      const bool thinEnd = gap == 0 && !small && std::min(last.box.width(), g.box.width()) * 2 <= usualWidth;
      if ((gap <= 1 && (small || narrow || sliver)) || halves || thinEnd || (gap <= 2 && (small || high) && narrow)) {
        last.box |= g.box;
        last.marks.insert(last.marks.end(), g.marks.begin(), g.marks.end());
        continue;
      }
    }
    glyphs.push_back(g);
  }
  const std::optional<Cells> cells = fixedPitchCells(glyphs, screenPitch);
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
    if (word.symbols.empty() || word.spelled() != word.text) return std::nullopt;
    for (const Symbol& symbol : word.symbols) symbols.push_back(&symbol);
  }
  // The cells from the first glyph's to the last's, and which of them hold ink.
  const bool faintSigns = CorrectionRules::on(CorrectionRule::FaintCellSigns);
  std::vector<CellSlot> lineCells;
  for (size_t k = 0; k < spans.size(); ++k) {
    const bool bar = underscoreShaped(glyphs[k], cells->pitch), dot = dotShaped(glyphs[k], cells->pitch);
    for (int cell = lineCells.empty() ? spans[k].first : lineCells.back().cell + 1; cell <= spans[k].last; ++cell) {
      // A hyphen too pale to be ink holds a sign as a glyph does.
      const bool inked = cell >= spans[k].first || (faintSigns && faintHyphenIn(*cells, cell));
      lineCells.push_back({cell, cells->phase + (cell + 0.5) * cells->pitch, inked, bar, !inked && faintGlyphIn(*cells, cell), dot && cell >= spans[k].first});
    }
  }
  std::map<int, QString> read;
  std::map<int, double> sureness;  // the least confidence of the signs read in each cell
  std::vector<bool> overBlank;
  for (const Symbol* symbol : symbols) {
    overBlank.push_back(blankColumns(int(std::ceil(symbol->box.left())), int(symbol->box.right())));
  }
  std::vector<int> placed = alignToCells(symbols, overBlank, lineCells, cells->pitch);
  if (placed.empty()) return std::nullopt;
  // A sign in a cell without ink was read from nothing there: it is left out when the cell is
  // blank (a sign after a word's end, read from its last glyph's edge), and nothing can be told
  // when the cell holds other ink. A sign in a pale cell was read from its ink: it is kept as read
  // (no glyph there to compare). Every sign is placed in one of the line's cells.
  auto slotOf = [&](int cell) -> const CellSlot& { return lineCells[size_t(cell - lineCells.front().cell)]; };
  auto inked = [&](int cell) { return slotOf(cell).inked || slotOf(cell).pale; };
  for (size_t i = 0; i < symbols.size(); ++i) {
    const int cell = placed[i];
    if (inked(cell)) continue;
    if (!blankCell(*cells, cell)) return std::nullopt;
  }
  for (size_t i = 0; i < symbols.size(); ++i) {
    const int cell = placed[i];
    if (!inked(cell)) continue;
    read[cell] += symbols[i]->text;
    const auto [at, added] = sureness.emplace(cell, symbols[i]->confidence);
    if (!added) at->second = std::min(at->second, symbols[i]->confidence);
  }
  // A glyph of one cell read as several signs, one of them "@", is the "@": the recognizer reads
  // its ring alone as a round capital before it sees the whole sign ("Q@", "G@"). (Text that only
  // seems to have a fixed pitch may put two signs in a cell, but never one of them an "@".)
  for (size_t k = 0; k < spans.size(); ++k) {
    const auto here = read.find(spans[k].first);
    if (spans[k].first == spans[k].last && here != read.end() && here->second.size() > 1 &&
        here->second.contains(QLatin1Char('@')) && CorrectionRules::on(CorrectionRule::CellAtSigns)) {
      here->second = QStringLiteral("@");
    }
  }
  // The row the line's hyphens stand on (the top most flat marks read "-" share, two at least): a
  // flat mark read "-" wholly above it is a tilde drawn as a short dash high in its cell (League
  // Mono's light weights).
  std::optional<int> hyphenTop;
  {
    std::map<int, int> tops;
    for (size_t k = 0; k < spans.size(); ++k) {
      const auto here = read.find(spans[k].first);
      if (spans[k].first == spans[k].last && here != read.end() && here->second == QLatin1String("-") &&
          glyphs[k].marks.size() == 1 && glyphs[k].box.height() <= 2) {
        ++tops[glyphs[k].box.top()];
      }
    }
    int most = 1;
    for (const auto& [top, count] : tops) {
      if (count > most) most = count, hyphenTop = top;
    }
  }
  std::vector<int> singles;
  for (const Span& span : spans) {
    if (span.first == span.last) singles.push_back(span.first);
  }
  if (CorrectionRules::on(CorrectionRule::AlikeCells)) {
    for (int cell : settledAlikeCells(*cells, singles, read)) sureness[cell] = 100;
  }
  for (Span& span : spans) {
    const auto next = read.lower_bound(span.first);
    span.read = next != read.end() && next->first <= span.last;
  }
  // Whether every sign read in a span's cells is one of `signs` (so when nothing was read there).
  auto readOnlyAs = [&](const Span& span, const QString& signs) {
    for (auto at = read.lower_bound(span.first); at != read.end() && at->first <= span.last; ++at) {
      if (std::any_of(at->second.begin(), at->second.end(), [&](QChar c) { return !signs.contains(c); })) return false;
    }
    return true;
  };
  static const QString underscore = QStringLiteral("_"), dashes = QStringLiteral("-\u2013\u2014");
  static const QString flatSigns = underscore + dashes;
  // A cell read "@" beside a cell read as a digit, whose glyph has a zero's sides and stands on the
  // baseline as low as that digit: a zero ("web01" read "web@1"); or one alone between blank cells
  // that stands on the baseline ("0 errors" read "@ errors"). An "@" reaches below the baseline,
  // so one before a number ("root@10.0.0.1") stays.
  // Whether a cell beside `cell` holds a glyph of its own read as a digit, standing as low.
  auto digitBeside = [&](int cell, const Glyph& glyph) {
    for (const int side : {cell - 1, cell + 1}) {
      const auto next = read.find(side);
      if (next == read.end() || next->second.size() != 1 || !next->second[0].isDigit()) continue;
      const auto digit = std::find_if(spans.begin(), spans.end(), [&](const Span& s) { return s.first == side && s.last == side; });
      if (digit != spans.end() && glyphs[size_t(digit - spans.begin())].box.bottom() == glyph.box.bottom()) return true;
    }
    return false;
  };
  const bool zeros = CorrectionRules::on(CorrectionRule::CellZeros);
  auto zeroBesideDigit = [&](int cell, const Glyph& glyph) {
    if (!zeros || baseline_ < 0 || glyph.box.bottom() > baseline_ || !ovalSides(glyph)) return false;
    if (glyph.box.bottom() == baseline_ && read.count(cell - 1) == 0 && read.count(cell + 1) == 0 &&
        !faintGlyphIn(*cells, cell - 1) && !faintGlyphIn(*cells, cell + 1)) {
      return true;
    }
    return digitBeside(cell, glyph);
  };
  QString text;
  double least = 100;  // of the signs kept as read
  // Cells of whole pixels draw a sign alike wherever it stands: the glyphs of one cell each are
  // kept with their ink, for the cells of other lines to be compared with.
  std::vector<ReadCell> readCells;
  const int step = int(std::lround(cells->pitch));
  const bool wholePixels = std::abs(cells->pitch - step) <= 0.1 && baseline_ >= 0;
  bool byShape = false;  // a sign the recognizer read otherwise, or left out
  int unread = 0;
  // Which mark each pixel of the line belongs to.
  std::vector<const Mark*> owners;
  if (wholePixels) {
    owners.assign(size_t(line_.width()) * size_t(line_.height()), nullptr);
    for (const Mark& m : marks_) {
      for (const QPoint& p : m.pixels) owners[size_t(p.y()) * size_t(line_.width()) + size_t(p.x())] = &m;
    }
  }
  // The first column of a cell, the same for every cell of the line.
  auto cellLeft = [&](int cell) { return int(std::floor(cells->phase + cell * cells->pitch + 0.5)); };
  auto alignedInk = [&](const Glyph& glyph, int cell) {
    auto ink = cellInkOf(glyph, step, owners, cellLeft(cell));
    return ink ? std::move(*ink) : CellInk();
  };
  auto keepCell = [&](const Glyph& glyph, int cell, const QString& sign, const QString& readAs) {
    byShape = byShape || sign != readAs;
    if (!wholePixels) return;
    auto ink = cellInkOf(glyph, step, owners);
    if (ink) {
      readCells.push_back({text.size(), sign.size(), sign, sign != readAs, std::move(*ink), alignedInk(glyph, cell), false,
                           sign != readAs ? readAs : QString()});
    }
  };
  const bool underscores = CorrectionRules::on(CorrectionRule::CellUnderscores);
  const bool hyphens = CorrectionRules::on(CorrectionRule::CellHyphens);
  // A flat bar over the cells of `span`, on the row the line's hyphens stand on (or between the
  // x-height's top and the baseline, clear of both, where no hyphen was read alone).
  auto hyphenBar = [&](const Glyph& bar, const Span& span) {
    if (baseline_ < 0 || bar.box.height() > std::max(2, int(cells->pitch / 4))) return false;
    if (bar.box.width() < (span.last - span.first) * cells->pitch + cells->pitch / 2) return false;
    return hyphenTop ? std::abs(bar.box.top() - *hyphenTop) <= 1
                     : bar.box.top() > xHeightTop_ && bar.box.bottom() < baseline_ - 1;
  };
  const bool brackets = CorrectionRules::on(CorrectionRule::CellBrackets);
  // From the first glyph's cell to the last's: a glyph at either end that nothing was read from
  // (a leading "-" whose box the recognizer drew over the "r" after it) is a cell to tell, never
  // left out.
  for (int cell = std::min(read.begin()->first, spans.front().first);
       cell <= std::max(read.rbegin()->first, spans.back().last); ++cell) {
    const auto at = std::find_if(spans.begin(), spans.end(), [&](const Span& s) { return cell >= s.first && cell <= s.last; });
    const Glyph* glyph = at == spans.end() ? nullptr : &glyphs[size_t(at - spans.begin())];
    const auto here = read.find(cell);
    // A bar on the baseline across several cells is that many underscores ("__init__" drawn as
    // one bar each side), when it was read as flat signs only (underscores that touch are read as
    // a dash too: the bar's place on the baseline tells).
    if (glyph && at->first < at->last && underscores && readOnlyAs(*at, flatSigns) && underscoreShaped(*glyph, cells->pitch)) {
      byShape = byShape || !readOnlyAs(*at, underscore);
      if (cell == at->first) text += QString(at->last - at->first + 1, QLatin1Char('_'));
    } else if (glyph && at->first < at->last && hyphens && readOnlyAs(*at, dashes) && hyphenBar(*glyph, *at)) {
      // So is a bar at the hyphens' height: hyphens set a pixel apart are one glyph ("--oneline"
      // read "-—-oneline").
      byShape = byShape || !readOnlyAs(*at, QStringLiteral("-"));
      if (cell == at->first) text += QString(at->last - at->first + 1, QLatin1Char('-'));
    } else if (!glyph) {
      // An empty cell is a space (every sign was placed in a cell with ink); a cell whose glyph is
      // too light to be ink (a quote in a pale colour) holds what was read there, or no telling what.
      if (faintSigns && faintUnderscoreIn(*cells, cell)) {
        byShape = true;
        text += QLatin1Char('_');
        continue;
      }
      if (faintSigns && faintHyphenIn(*cells, cell)) {
        byShape = byShape || here == read.end() || here->second != QLatin1String("-");
        text += QLatin1Char('-');
        continue;
      }
      if (faintSigns && faintColonIn(*cells, cell)) {
        byShape = byShape || here == read.end() || here->second != QLatin1String(":");
        text += QLatin1Char(':');
        continue;
      }
      if (here != read.end()) {
        least = std::min(least, sureness[cell]);
        text += here->second;
        continue;
      }
      if (slotOf(cell).pale) return std::nullopt;
      if (!text.endsWith(QLatin1Char(' '))) text += QLatin1Char(' ');
    } else if (at->first == at->last && CorrectionRules::on(CorrectionRule::CellTildes) &&
               // (a caret antialiased in a colour may lose its shape's symmetry, not its reading)
               ((tildeShaped(*glyph, cells->pitch) && !caretOnFlatLine(here != read.end() ? here->second : QString(), glyph->box)) ||
                (here != read.end() && here->second == QLatin1String("-") &&
                 (flatTildeShaped(line_, glyph->box, baseline_) ||
                  (hyphenTop && glyph->box.height() <= 2 && glyph->box.bottom() < *hyphenTop))))) {
      keepCell(*glyph, cell, QStringLiteral("~"), here != read.end() ? here->second : QString());
      text += QLatin1Char('~');
    } else if (const QChar bracket = at->first == at->last && brackets ? bracketOf(*glyph) : QChar(); !bracket.isNull()) {
      keepCell(*glyph, cell, bracket, here != read.end() ? here->second : QString());
      text += bracket;
    } else if (here != read.end()) {
      QString sign = at->first == at->last ? cellSign(here->second, *glyph) : here->second;
      if (sign == QLatin1String("@") && at->first == at->last && zeroBesideDigit(cell, *glyph)) sign = QStringLiteral("0");
      // A "C" with ink down both its sides beside a digit as low: a zero seen open ("12.70" read
      // "12.7C"); a C has no right side.
      if (zeros && sign == QLatin1String("C") && at->first == at->last && baseline_ >= 0 && ovalSides(*glyph) &&
          digitBeside(cell, *glyph)) {
        sign = QStringLiteral("0");
      }
      if (sign == here->second) least = std::min(least, sureness[cell]);
      if (at->first == at->last) {
        keepCell(*glyph, cell, sign, here->second);
      } else if (wholePixels && sign.size() == 1) {
        CellInk ink = alignedInk(*glyph, cell);
        if (!ink.ink.empty()) readCells.push_back({text.size(), 1, sign, false, ink, ink, true});
      }
      text += sign;
    } else if (at->first < at->last && underscores && barOnlyCell(*cells, cell)) {
      // A cell of glyphs that touch whose own ink is an underscore's bar ("__(" drawn as one).
      byShape = true;
      text += QLatin1Char('_');
    } else if (at->read) {
      // Another cell of a glyph read as fewer signs than it spans: the cells like its own columns
      // may tell what it holds (a bold "www" whose w's touch, read "ww").
      if (CellInk ink = wholePixels ? alignedInk(*glyph, cell) : CellInk(); !ink.ink.empty()) {
        readCells.push_back({text.size(), 1, QString(), false, ink, ink, true});
        text += kUnreadCell;
      }
      continue;
    } else if (at->first == at->last && underscores && underscoreShaped(*glyph, cells->pitch)) {
      keepCell(*glyph, cell, QStringLiteral("_"), QString());
      text += QLatin1Char('_');
    } else if (at->first == at->last && CorrectionRules::on(CorrectionRule::CellBackticks) && backtickShaped(*glyph)) {
      // A faint tick the recognizer passed over ("`${n}%`" read "“${n}%").
      keepCell(*glyph, cell, QStringLiteral("`"), QString());
      text += QLatin1Char('`');
    } else if (std::optional<CellInk> ink; at->first == at->last && wholePixels && (ink = cellInkOf(*glyph, step, owners))) {
      // Ink the reading has nothing for: the cells like it on other lines may tell what it is.
      readCells.push_back({text.size(), 1, QString(), false, std::move(*ink), alignedInk(*glyph, cell)});
      text += kUnreadCell;
      ++unread;
    } else {
      return std::nullopt;  // ink the reading has nothing for
    }
  }
  qsizetype lead = 0;  // the spaces trimmed off the start
  while (lead < text.size() && text[lead].isSpace()) ++lead;
  for (ReadCell& c : readCells) c.at -= lead;
  return CellReading{text.trimmed(), least, std::move(readCells), byShape, unread, cells->phase, cells->pitch};
}

std::optional<CellInk> ScreenTextCorrection::cellInkOf(const Glyph& glyph, int step, const std::vector<const Mark*>& owners,
                                                       std::optional<int> from) const {
  // The ink of other glyphs (a neighbour's edge reaching into the cell) is no part of it.
  const int left = from ? *from : glyph.box.left() + glyph.box.width() / 2 - step / 2;
  const int top = baseline_ - CellInk::baselineRowFor(step);
  CellInk cell;
  cell.width = step;
  cell.rows = CellInk::rowsFor(step);
  cell.ink.assign(size_t(cell.width * cell.rows), 0);
  const int firstRow = std::max({top, inkTop_, 0}), lastRow = std::min({top + cell.rows - 1, inkBottom_, line_.height() - 1});
  const int firstColumn = std::max(left, 0), lastColumn = std::min(left + step, line_.width()) - 1;
  auto own = [&](int x, int y) {
    const Mark* owner = owners[size_t(y) * size_t(line_.width()) + size_t(x)];
    return !owner || std::find(glyph.marks.begin(), glyph.marks.end(), owner) != glyph.marks.end();
  };
  int darkest = 255;
  for (int y = firstRow; y <= lastRow; ++y) {
    const GreyRow row = greyRow(line_, y);
    for (int x = firstColumn; x <= lastColumn; ++x) {
      if (own(x, y)) darkest = std::min(darkest, int(row[x]));
    }
  }
  if (darkest >= kInk) return std::nullopt;
  for (int y = firstRow; y <= lastRow; ++y) {
    const GreyRow row = greyRow(line_, y);
    for (int x = firstColumn; x <= lastColumn; ++x) {
      if (!own(x, y)) continue;
      cell.ink[size_t((y - top) * step + (x - left))] = uint8_t(std::clamp((255 - row[x]) * 255 / (255 - darkest), 0, 255));
    }
  }
  return cell;
}

bool ScreenTextCorrection::faintGlyphIn(const Cells& cells, int cell) const {
  // The cell's middle half: a neighbour's antialiased edge may reach into its sides.
  const int left = int(std::ceil(cells.phase + (cell + 0.25) * cells.pitch));
  const int right = int(std::floor(cells.phase + (cell + 0.75) * cells.pitch));
  return faintInkIn(line_, QRect(QPoint(left, inkTop_), QPoint(right, inkBottom_)));
}

std::pair<int, int> ScreenTextCorrection::innerColumnsOf(const Cells& cells, int cell) const {
  return {std::max(0, int(std::ceil(cells.phase + cell * cells.pitch)) + 1),
          std::min(line_.width() - 1, int(std::floor(cells.phase + (cell + 1) * cells.pitch)) - 1)};
}

bool ScreenTextCorrection::faintUnderscoreIn(const Cells& cells, int cell) const {
  if (baseline_ < 0) return false;
  auto faintRow = [&](int k, int y) {
    const auto [left, right] = innerColumnsOf(cells, k);
    const GreyRow row = greyRow(line_, y);
    return right > left && std::ranges::all_of(row.span(left, right + 1), [](uchar v) { return v < kFaintInk; });
  };
  auto blankRow = [&](int k, int y) {
    const auto [left, right] = innerColumnsOf(cells, k);
    const GreyRow row = greyRow(line_, y);
    return std::ranges::all_of(row.span(std::max(0, left), std::min(line_.width(), right + 1)), [](uchar v) { return v >= kFaintInk; });
  };
  const auto [left, right] = innerColumnsOf(cells, cell);
  if (right - left < 2) return false;
  for (int y = std::max(0, inkTop_); y <= baseline_ && y < line_.height(); ++y) {
    if (!blankRow(cell, y)) return false;
  }
  for (int y = baseline_ + 1; y < line_.height(); ++y) {
    if (faintRow(cell, y) && (blankRow(cell - 1, y) || blankRow(cell + 1, y))) return true;
  }
  return false;
}

bool ScreenTextCorrection::barOnlyCell(const Cells& cells, int cell) const {
  if (baseline_ < 0) return false;
  const auto [left, right] = innerColumnsOf(cells, cell);
  if (right - left < 2) return false;
  bool bar = false;
  for (int y = std::max(0, inkTop_); y <= inkBottom_ && y < line_.height(); ++y) {
    const GreyRow row = greyRow(line_, y);
    if (y < baseline_) {
      if (std::ranges::any_of(row.span(left, right + 1), [](uchar v) { return v < kInk; })) return false;
    } else {
      bar = bar || std::ranges::all_of(row.span(left, right + 1), [](uchar v) { return v < kInk; });
    }
  }
  return bar;
}

bool ScreenTextCorrection::blankCell(const Cells& cells, int cell) const {
  // Its outer columns may hold a neighbour's antialiased edge.
  return blankColumns(int(std::ceil(cells.phase + cell * cells.pitch)) + 1,
                      int(std::floor(cells.phase + (cell + 1) * cells.pitch)) - 1);
}

bool ScreenTextCorrection::blankColumns(int left, int right) const {
  // Not a pixel clearly off the ground, from the line's top to its bottom.
  constexpr int kPalestInk = 224;
  left = std::max(0, left);
  right = std::min(line_.width() - 1, right);
  for (int y = 0; y < line_.height(); ++y) {
    const GreyRow row = greyRow(line_, y);
    for (int x = left; x <= right; ++x) {
      if (row[x] < kPalestInk) return false;
    }
  }
  return true;
}

bool ScreenTextCorrection::samePixels(const Cells& cells, int a, int b) const {
  // A fixed pitch of whole pixels draws a sign the same in every cell, antialiasing and all; a
  // pitch of a fraction of a pixel does not. A little leeway for a neighbour's faint edge.
  constexpr int kMostDifference = 40;
  const int step = int(std::lround(cells.pitch));
  if (std::abs(cells.pitch - step) > 0.1) return false;
  const int left = int(std::lround(cells.phase));
  const int leftA = left + a * step, leftB = left + b * step;
  if (std::min(leftA, leftB) < 0 || std::max(leftA, leftB) + step > line_.width()) return false;
  // A word in another colour (a directory's name) is lighter or darker as a whole: each cell is
  // compared with its darkest pixel as black.
  auto darkest = [&](int from) {
    int least = 255;
    for (int y = inkTop_; y <= inkBottom_; ++y) {
      const GreyRow row = greyRow(line_, y);
      for (int x = from; x < from + step; ++x) least = std::min(least, int(row[x]));
    }
    return least;
  };
  const int darkA = darkest(leftA), darkB = darkest(leftB);
  if (darkA >= kInk || darkB >= kInk) return false;
  for (int y = inkTop_; y <= inkBottom_; ++y) {
    const GreyRow row = greyRow(line_, y);
    for (int x = 0; x < step; ++x) {
      const int inkA = (255 - row[leftA + x]) * 255 / (255 - darkA);
      const int inkB = (255 - row[leftB + x]) * 255 / (255 - darkB);
      if (std::abs(inkA - inkB) > kMostDifference) return false;
    }
  }
  return true;
}

std::vector<int> ScreenTextCorrection::settledAlikeCells(const Cells& cells, const std::vector<int>& singles,
                                                         std::map<int, QString>& read) const {
  // Cells with the same pixels hold the same sign: where most of them (two at least) were read as
  // one sign, the others take it, unless that would turn a digit into something else than a digit
  // or straight quotes curly.
  std::vector<std::vector<int>> groups;
  for (int single : singles) {
    if (read.count(single) == 0) continue;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return samePixels(cells, g.front(), single); });
    if (group == groups.end()) {
      groups.push_back({single});
    } else {
      group->push_back(single);
    }
  }
  static const QString curly = QStringLiteral("\u2018\u2019\u201C\u201D");
  std::vector<int> settled;
  for (const auto& group : groups) {
    if (group.size() < 3) continue;
    std::map<QString, size_t> counts;
    for (int cell : group) ++counts[read[cell]];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const QString& sign = most->first;
    if (most->second < 2 || most->second * 2 <= group.size() || sign.size() != 1 || curly.contains(sign)) continue;
    for (int cell : group) {
      QString& here = read[cell];
      if (here == sign) continue;
      const bool digit = here.size() == 1 && here[0].isDigit();
      if (digit && !sign[0].isDigit()) continue;
      here = sign;
      settled.push_back(cell);
    }
  }
  return settled;
}

}  // namespace vm
