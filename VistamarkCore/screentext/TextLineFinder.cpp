#include "screentext/TextLineFinder.h"

#include "screentext/CellGrid.h"
#include "screentext/CorrectionRules.h"
#include "screentext/DrawnBranches.h"
#include "screentext/FilledGrounds.h"
#include "screentext/Ink.h"
#include "screentext/LetterRows.h"
#include "screentext/LineBackground.h"
#include "screentext/ListBullets.h"
#include "screentext/RowBars.h"
#include "screentext/RowCells.h"
#include "screentext/RuleEdges.h"
#include "screentext/TableRows.h"
#include "screentext/ScreenIcons.h"
#include "screentext/WidgetFrames.h"
#include "screentext/WidgetMarks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace vm::screentext {
namespace {

// Pixels that differ from their right or lower neighbour.
std::vector<uint8_t> differingPixels(const Pixels& px) {
  const int w = px.width(), h = px.height();
  std::vector<uint8_t> edges(size_t(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb p = px.at(x, y);
      const bool right = x + 1 < w && channelDistance(p, px.at(x + 1, y)) > kEdgeContrast;
      const bool down = y + 1 < h && channelDistance(p, px.at(x, y + 1)) > kEdgeContrast;
      edges[size_t(y) * w + x] = right || down;
    }
  }
  return edges;
}

// Boxes of the 8-connected groups of edge pixels: letters, or letters that touch.
std::vector<QRect> edgeGroups(const std::vector<uint8_t>& edges, int w, int h) {
  struct Run {
    int y, x0, x1, group;
  };
  std::vector<Run> runs;
  std::vector<int> parent;
  auto find = [&](int g) {
    while (parent[g] != g) g = parent[g] = parent[parent[g]];
    return g;
  };
  size_t previousBegin = 0, previousEnd = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = edges.data() + size_t(y) * w;
    const size_t rowBegin = runs.size();
    for (int x = 0; x < w;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      int end = x;
      while (end + 1 < w && row[end + 1]) ++end;
      const int group = int(parent.size());
      parent.push_back(group);
      runs.push_back({y, x, end, group});
      // Join the runs of the row above that touch this one, diagonals included.
      for (size_t i = previousBegin; i < previousEnd; ++i) {
        if (runs[i].x1 >= x - 1 && runs[i].x0 <= end + 1) {
          const int a = find(runs[i].group), b = find(group);
          if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
      }
      x = end + 1;
    }
    previousBegin = rowBegin;
    previousEnd = runs.size();
  }
  std::unordered_map<int, QRect> boxes;
  for (const Run& run : runs) {
    QRect& box = boxes[find(run.group)];
    box |= QRect(run.x0, run.y, run.x1 - run.x0 + 1, 1);
  }
  std::vector<QRect> result;
  result.reserve(boxes.size());
  for (const auto& [group, box] : boxes) {
    // An edge pixel marks the first of two differing pixels: the group reaches one further.
    const QRect grown = box.adjusted(0, 0, 1, 1) & QRect(0, 0, w, h);
    if (grown.height() <= kMaxLineHeight) result.push_back(grown);
  }
  return result;
}

// Pixels that differ from their right or lower neighbour, without the edges of long borders nor
// the outlines of the filled boxes text stands on, which `fills` gets (a word's boxes) and `cells`
// (single cells in reverse video, which stay in their words).
std::vector<uint8_t> textEdges(const Pixels& px, std::vector<QRect>& fills, std::vector<QRect>& cells) {
  std::vector<uint8_t> edges = differingPixels(px);
  if (CorrectionRules::on(CorrectionRule::FilledGrounds)) fills = filledGrounds(px);
  clearRules(px, edges);
  clearOutlines(edges, px.width(), fills);
  const auto firstCell = std::stable_partition(fills.begin(), fills.end(), [](const QRect& f) { return !isOneCell(f); });
  cells.assign(firstCell, fills.end());
  fills.erase(firstCell, fills.end());
  return edges;
}

// Whether `part` continues `line` to its right: it sits on the same band, is of a similar size
// (or is small punctuation inside the band) and is no further than about a line height away.
// A thin upright stroke taller than the text beside it is a widget's side: it joins nothing and
// nothing joins it.
bool continues(const TextLine& line, const QRect& part) {
  const int lh = line.box.height(), ph = part.height();
  const int gap = part.left() - line.box.right() - 1;
  if (gap > std::max(lh, ph) * 6 / 5 + 2) return false;
  if (isBar(part) && ph * 20 > lh * 27) return false;
  if (line.onlyBars && lh * 20 > ph * 27) return false;
  // A frame's side with the stub of its top or bottom (too wide for a bar) is no band that a letter
  // beside it stands inside as a dot would: it would take in every row it runs past.
  const QRect& first = line.parts.front();
  if (line.parts.size() == 1 && first.height() >= 3 * first.width() && ph >= 8 && ph * 4 < lh) return false;
  if (ph * 5 < lh * 3) {  // small: a dot, comma, hyphen or accent inside the band
    const int centre = part.center().y();
    return centre >= line.box.top() - 1 && centre <= line.box.bottom() + 1;
  }
  if (std::max(lh, ph) * 5 > std::min(lh, ph) * 11) return false;
  return verticalOverlap(line.box, part) * 2 >= std::min(lh, ph);
}

// The line that the marks of `lines[i]` stand right before, as punctuation does: small beside its
// letters, inside its band, no further from it than `continues` lets a part follow a line; -1
// when there is none.
int marksBefore(const std::vector<TextLine>& lines, size_t i, int usualHeight) {
  const QRect marks = lines[i].box;
  // As small beside the picture's usual line: a letter before an icon is no mark of it.
  if (usualHeight > 0 && marks.height() * 5 >= usualHeight * 3) return -1;
  for (size_t j = 0; j < lines.size(); ++j) {
    const QRect line = lines[j].box;
    if (j == i || lines[j].onlyBars || lines[j].parts.empty() || marks.height() * 5 >= line.height() * 3) continue;
    const int gap = line.left() - marks.right() - 1;
    const int centre = marks.center().y();
    // (Their grown boxes may overlap by a column or two where the marks touch the glyph.)
    if (gap >= -2 && marks.left() < line.left() && gap <= line.height() * 6 / 5 + 2 && centre >= line.top() - 1 &&
        centre <= line.bottom() + 1) {
      return int(j);
    }
  }
  return -1;
}

// The median height of `lines` tall enough to read, but for lone upright strokes; 0 when none is.
int usualLineHeight(const std::vector<TextLine>& lines) {
  std::vector<int> heights;
  for (const TextLine& line : lines) {
    if (line.box.height() >= kMinLineHeight && !line.onlyBars) heights.push_back(line.box.height());
  }
  std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
  return heights.empty() ? 0 : heights[heights.size() / 2];
}

// A dash alone this many line heights before a line at most starts it (a diff's "-" before code
// indented by a dozen cells and more), as far as a row's cells join (kJoinedCellGap).
constexpr int kLeadingDashGap = 12;

// `bars` gets the upright strokes that stand alone, taller than the text beside them: a widget's
// side, or a "|" between words of a fixed-pitch line. The lines are in no order (inReadingOrder).
std::vector<TextLine> groupLines(std::vector<QRect> parts, std::vector<QRect>& bars) {
  std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) {
    return a.left() != b.left() ? a.left() < b.left() : a.top() < b.top();
  });
  std::vector<TextLine> lines;
  for (const QRect& part : parts) {
    // The nearest line it continues; of two as near (a mark between two rows set tight, an
    // underscore below one row that touches the next), the one it overlaps more. Of two one above
    // the other, the one it lies in more however near: a quote mark atop a row set tight lies
    // under the descender of the row above it, nearer than its own row's last letter.
    int best = -1, bestGap = 0, bestOverlap = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!continues(lines[i], part)) continue;
      const int gap = part.left() - lines[i].box.right(), overlap = verticalOverlap(lines[i].box, part);
      const bool stacked = best >= 0 && verticalOverlap(lines[i].box, lines[size_t(best)].box) * 2 <
                                            std::min(lines[i].box.height(), lines[size_t(best)].box.height());
      const bool better = stacked ? overlap > bestOverlap || (overlap == bestOverlap && gap < bestGap)
                                  : gap < bestGap || (gap == bestGap && overlap > bestOverlap);
      if (best < 0 || better) best = int(i), bestGap = gap, bestOverlap = overlap;
    }
    if (best >= 0) {
      lines[size_t(best)].add(part);
    } else {
      TextLine line;
      line.add(part);
      lines.push_back(std::move(line));
    }
  }
  // Lines too small to read on their own (a leading dot, an accent) join the line whose band
  // holds them, when that is near; so do marks small enough to be punctuation right before a line
  // (an opening '"""' starts a line of its own, as the letters after it are too tall to continue it).
  const int usualLine = usualLineHeight(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].onlyBars) continue;
    if (lines[i].box.height() >= kMinLineHeight && lines[i].box.width() >= 3) {
      const int after = marksBefore(lines, i, usualLine);
      if (after >= 0) {
        for (const QRect& p : lines[i].parts) lines[size_t(after)].add(p);
        lines[i] = TextLine();
      }
      continue;
    }
    const QRect small = lines[i].box;
    for (size_t j = 0; j < lines.size(); ++j) {
      if (j == i || lines[j].box.height() < kMinLineHeight) continue;
      const QRect big = lines[j].box;
      const int gap = std::max(small.left() - big.right(), big.left() - small.right());
      // A flat mark no wider than two glyphs just below a line, within its ends: an underscore
      // drawn apart from the letters' baseline ("HomeNet_5G" in a terminal).
      const bool underscore = small.height() * 2 <= small.width() && small.width() <= 2 * big.height() &&
                              small.top() > big.bottom() && small.top() <= big.bottom() + std::max(2, big.height() / 4) &&
                              small.left() > big.left() && small.right() < big.right();
      // A dash alone a few cells before a line, inside its rows and flat beside its letters: a
      // diff's "-" before its indented code, a dash before a list's item.
      const bool leadingDash = small.width() > small.height() && small.height() * 3 <= big.height() &&
                               small.width() <= big.height() && small.right() < big.left() &&
                               gap <= kLeadingDashGap * big.height() && small.top() > big.top() &&
                               small.bottom() < big.bottom();
      // Beside the line, a mark no wider than two of its letters are tall (a leading dot, an
      // accent) or inside its rows (a table's rule of dashes before a "+"); a flat run wider than
      // that reaching below it is a rule's piece (a row header's grid line in another colour than
      // the sheet's, under a spelling mark that took the line down to it).
      const bool within = small.left() >= big.left() && small.right() <= big.right();
      const bool inRows = small.top() > big.top() && small.bottom() < big.bottom();
      const bool mark = within || inRows || small.width() <= 2 * big.height();
      if ((verticalOverlap(big, small) > 0 && gap <= big.height() && mark) || underscore || leadingDash) {
        for (const QRect& p : lines[i].parts) lines[j].add(p);
        lines[i] = TextLine();
        break;
      }
    }
  }
  // A lone upright stroke as tall as three rows of the others is a frame's side (with the stub of
  // its corner, too wide for a bar): it is no line, and it would make every row it runs past one.
  const int usualHeight = usualLineHeight(lines);
  auto frameSide = [&](const TextLine& line) {
    return line.parts.size() == 1 && line.box.height() >= 4 * line.box.width() && usualHeight > 0 &&
           line.box.height() >= 3 * usualHeight;
  };
  std::vector<TextLine> kept;
  for (auto& line : lines) {
    if (line.box.height() >= kMinLineHeight && line.box.width() >= 3 && !line.onlyBars && !frameSide(line)) {
      kept.push_back(std::move(line));
    } else if (line.onlyBars || frameSide(line)) {
      bars.insert(bars.end(), line.parts.begin(), line.parts.end());
    }
  }
  return kept;
}

// `lines` in reading order: rows from the top, each row from the left. A row is the highest line
// not yet read and every line whose middle lies within its band.
std::vector<TextLine> inReadingOrder(std::vector<TextLine> kept) {
  std::sort(kept.begin(), kept.end(),
            [](const TextLine& a, const TextLine& b) { return a.box.top() < b.box.top(); });
  std::vector<TextLine> ordered;
  ordered.reserve(kept.size());
  std::vector<uint8_t> taken(kept.size(), 0);
  // A mark much lower than the usual line (a dashed rule's dash) heads no row while a line of
  // letters beside it can: its band would part that row's lines.
  const int usual = usualLineHeight(kept);
  auto small = [&](size_t i) { return kept[i].box.height() * 3 < usual * 2; };
  for (size_t start = 0; start < kept.size(); ++start) {
    if (taken[start]) continue;
    size_t headAt = start;
    for (size_t j = start + 1; small(start) && j < kept.size() && kept[j].box.top() <= kept[start].box.bottom(); ++j) {
      if (!taken[j] && !small(j)) {
        headAt = j;  // the row's lines are gathered from `start` all the same
        break;
      }
    }
    const QRect head = kept[headAt].box;
    // The row's lines, past any that starts within its band and reaches well below it (an icon
    // twice as tall): that one heads a row of its own.
    std::vector<size_t> row;
    for (size_t i = start; i < kept.size() && kept[i].box.top() <= head.bottom(); ++i) {
      if (!taken[i] && kept[i].box.center().y() <= head.bottom()) row.push_back(i);
    }
    std::stable_sort(row.begin(), row.end(), [&](size_t a, size_t b) { return kept[a].box.left() < kept[b].box.left(); });
    for (const size_t i : row) {
      taken[i] = 1;
      ordered.push_back(std::move(kept[i]));
    }
  }
  return ordered;
}

// The median height of the letter-sized parts among `parts`; nothing when there are too few to tell.
std::optional<int> usualLetterHeight(const std::vector<QRect>& parts) {
  std::vector<int> heights;
  for (const QRect& p : parts) {
    if (p.height() >= kLetterHeight) heights.push_back(p.height());
  }
  if (heights.size() < 4) return std::nullopt;
  std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
  return heights[heights.size() / 2];
}

// Whether the ink of a part as tall as two rows is a tree's branch drawn on into the next row
// ("├──" over "└──"), which the branches are read from whole: an upright stroke from its top to
// its bottom, and a flat one longer than a letter is tall (a letter's strokes and an underscore
// are shorter in a fixed pitch).
bool isBranchDrawnOn(const Ink& ink, int letterHeight) {
  const QRect& box = ink.box();
  bool trunk = false;
  for (int x = box.left(); x <= box.right() && !trunk; ++x) {
    trunk = ink.columnRun(x, box.top(), box.bottom()) + 3 >= box.height();
  }
  if (!trunk) return false;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    if (ink.rowRun(y, box.left(), box.right()) >= letterHeight) return true;
  }
  return false;
}

// The first row from `first` to `last` where `ink` holds the fewest pixels: where to cut a part.
int leastInkRow(const Ink& ink, int first, int last) {
  int cut = first, least = INT32_MAX;
  for (int y = first; y <= last; ++y) {
    const int here = ink.count(QRect(ink.box().left(), y, ink.box().width(), 1));
    if (here < least) least = here, cut = y;
  }
  return cut;
}

// The row to cut a part of several words at where it holds two rows of letters joined only at one
// side (a spreadsheet's cell cursor and its fill handle between a cell's word and the word under
// it): the first rows under the top block of letters whose ink spans no more than half a
// letter's height or runs unbroken across (a grid's rule), with letters again below them, each
// block at least a small letter high. The row of those with the least ink.
std::optional<int> cutBetweenJoinedRows(const Ink& ink, int usual) {
  const QRect& box = ink.box();
  const int rows = box.height();
  // A row of letters has ground between them; one unbroken run across is a rule, which goes with
  // the join (the fill handle stands over the grid's rule under the selected cell).
  std::vector<uint8_t> letterRow(size_t(rows), 0);
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const QRect spanned = ink.bounds(QRect(box.left(), y, box.width(), 1));
    letterRow[size_t(y - box.top())] =
        spanned.width() * 2 > usual && ink.rowRun(y, spanned.left(), spanned.right()) < spanned.width();
  }
  auto letters = [&](int row) { return letterRow[size_t(row)] != 0; };
  int upper = 0;
  while (upper < rows && !letters(upper)) ++upper;
  int waistTop = upper;
  while (waistTop < rows && letters(waistTop)) ++waistTop;
  int lower = waistTop;
  while (lower < rows && !letters(lower)) ++lower;
  int lowerEnd = rows - 1;
  while (lowerEnd > lower && !letters(lowerEnd)) --lowerEnd;
  if (waistTop - upper < kLetterHeight || lower >= rows || lowerEnd - lower + 1 < kLetterHeight) {
    return std::nullopt;
  }
  return leastInkRow(ink, box.top() + waistTop, box.top() + lower - 1);
}

// `parts` with each glyph that touches a glyph of the line below (lines set tight, a bracket's
// foot on the next line's ascender or quote mark) cut in two where the lines meet: a part half as
// tall again as the letters or more, with letters beside its upper half and others beside its
// lower half, no more than a letter's height apart (further apart, a line stands between them).
// Tall letters of a heading have tall neighbours, and stay whole; punctuation (a colon's dots) is
// no letter. A part of several words that holds two rows joined at one side is cut between them.
std::vector<QRect> withBridgesCut(const Pixels& px, std::vector<QRect> parts) {
  const std::optional<int> letters = usualLetterHeight(parts);
  if (!letters) return parts;
  const int usual = *letters;
  const size_t count = parts.size();
  for (size_t i = 0; i < count; ++i) {
    const QRect tall = parts[i];
    if (tall.height() * 10 < usual * 15 || tall.height() > usual * 3) continue;
    const QRgb background = backgroundOf(px, tall);
    const Ink ink(px, tall, background);
    // Before the branches: a cursor's side over a grid's rule across is drawn as a branch is.
    if (const std::optional<int> cut = tall.width() >= 2 * usual ? cutBetweenJoinedRows(ink, usual) : std::nullopt) {
      parts[i] = QRect(QPoint(tall.left(), tall.top()), QPoint(tall.right(), *cut));
      parts.push_back(QRect(QPoint(tall.left(), *cut + 1), QPoint(tall.right(), tall.bottom())));
      continue;
    }
    if (isBranchDrawnOn(ink, usual)) continue;
    // The lowest bottom of the letters beside its upper half, and the highest top beside its lower half.
    int upperBottom = INT32_MIN, lowerTop = INT32_MAX;
    const int middle = tall.top() + tall.height() / 2;
    // Beside a short glyph (a brace's foot on the quote mark under it) the upper letters may fill
    // more than its upper half, ending half a letter above its bottom.
    const int upperEnd = std::max(middle + 1, tall.bottom() - usual / 2);
    for (size_t j = 0; j < count; ++j) {
      const QRect& p = parts[j];
      // Letters without ascenders count: the glyphs near a bracket or a slash that meets the
      // next line's may be all of the x-height ("0);" over "n}%").
      if (j == i || p.height() < kLetterHeight || p.height() * 2 < usual || p.height() * 10 > usual * 12) {
        continue;
      }
      if (p.right() < tall.left() - 2 * usual || p.left() > tall.right() + 2 * usual) continue;
      // The glyph may start at the x-height (a "g" whose tail meets the next line's capital) or end
      // on the baseline, beside letters that rise or reach further; its lower half may be a quote
      // mark high in the next line, whose letters reach a letter's height below it. Letters that
      // only start or end past the part stand on lines beyond it.
      if (p.top() >= tall.top() - usual && p.bottom() >= tall.top() && p.bottom() <= upperEnd) {
        upperBottom = std::max(upperBottom, p.bottom());
      }
      if (p.top() >= middle - 1 && p.top() <= tall.bottom() && p.bottom() <= tall.bottom() + usual) {
        lowerTop = std::min(lowerTop, p.top());
      }
    }
    if (upperBottom == INT32_MIN || lowerTop == INT32_MAX || upperBottom >= lowerTop || lowerTop - upperBottom >= usual) {
      continue;
    }
    // Cut at the row between them with the least ink.
    const int cut = leastInkRow(ink, upperBottom, lowerTop - 1);
    parts[i] = QRect(QPoint(tall.left(), tall.top()), QPoint(tall.right(), cut));
    parts.push_back(QRect(QPoint(tall.left(), cut + 1), QPoint(tall.right(), tall.bottom())));
  }
  return parts;
}

// Whether the narrow, tall `side` has letters beside it, a few letters away, on three rows or more
// within its height: a window's side or a scroll bar cut by the image's edge beside the lines it
// bounds (a line grouped from it would take in every word beside it as small punctuation).
bool standsBesideRows(const std::vector<QRect>& parts, const QRect& side, int letters) {
  std::vector<int> tops;
  for (const QRect& p : parts) {
    if (p.height() < kLetterHeight || p.height() > 2 * letters || p.top() < side.top() || p.bottom() > side.bottom()) continue;
    const int gap = std::max(p.left() - side.right(), side.left() - p.right()) - 1;
    if (gap >= 0 && gap <= 3 * letters) tops.push_back(p.top());
  }
  std::sort(tops.begin(), tops.end());
  int rows = 0, last = INT32_MIN / 2;
  for (const int top : tops) {
    if (top - last >= letters) ++rows, last = top;
  }
  return rows >= 3;
}

// `parts` without the pieces of a window's or a panel's edge that hold the start of its lines: a
// part at least three times as tall as the usual letter (and taller than any line of interface
// text) with other parts inside its box, such as a window's side joined to the corner of its
// title bar. A line grouped from it would take in every word beside it as small punctuation. A
// letter never holds another. A narrow part as tall that runs from the picture's top to its bottom
// is a strip of a window's frame cut by the picture (a scroll bar, a window's side): standing far
// from the words (a short first line, a scroll bar at the right), it would otherwise join the first
// line and make one block of the whole picture.
bool spansPictureHeight(const QRect& part, int pictureHeight) {
  return part.top() <= 1 && part.bottom() >= pictureHeight - 2;
}

std::vector<QRect> withoutEdgesHoldingLines(std::vector<QRect> parts, int pictureHeight, std::vector<QRect>& uprights) {
  const std::optional<int> letters = usualLetterHeight(parts);
  if (!letters) return parts;
  const int tall = std::max(40, 3 * *letters);
  std::vector<uint8_t> edge(parts.size(), 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].height() < tall) continue;
    for (size_t j = 0; j < parts.size() && !edge[i]; ++j) {
      edge[i] = j != i && parts[j].height() >= kMinLineHeight && parts[i].contains(parts[j], true);
    }
    if (!edge[i] && parts[i].width() * 3 <= parts[i].height()) {
      edge[i] = spansPictureHeight(parts[i], pictureHeight) || standsBesideRows(parts, parts[i], *letters);
    }
  }
  std::vector<QRect> kept;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!edge[i]) {
      kept.push_back(parts[i]);
    } else if (parts[i].width() * 3 <= parts[i].height()) {
      uprights.push_back(parts[i]);
    }
  }
  return kept;
}

// `lines` (in reading order) with each line joined to the next one of its row when the two fill
// the same band on the same background, no more than a few letters apart, with their glyphs in the
// cells of one fixed-pitch grid: a terminal's columns ("root root   812") and code after its
// indentation are one line with runs of spaces, which the recognizer reads as one. A field beside
// its label, or code beside a gutter, has a background of its own; a table's columns in a
// proportional font stay apart.
std::vector<TextLine> withRowsJoinedOnce(const Pixels& px, std::vector<TextLine> lines) {
  std::vector<TextLine> joined;
  for (TextLine& line : lines) {
    if (!joined.empty()) {
      TextLine& before = joined.back();
      const QRect a = before.box, b = line.box;
      const int low = std::min(a.height(), b.height()), high = std::max(a.height(), b.height());
      const int gap = b.left() - a.right() - 1;
      // Letters of one size; or one side lower (a field without ascenders, "-rw-------") or taller
      // (an underscore drawn apart below its word) on the other's baseline; or flat or square signs
      // alone inside the other's rows, up to their top (a listing's leading "-", cut from its field
      // at 18 px; a diff's "+" before its indented line; a commit graph's "*"), which stand on no
      // baseline.
      auto oneSize = [&] {
        if (high * 2 <= low * 3) return true;
        const TextLine& lower = a.height() < b.height() ? before : line;
        const QRect& taller = a.height() < b.height() ? b : a;
        if (lower.box.top() >= taller.top() && lower.box.bottom() < taller.bottom() &&
            std::all_of(lower.parts.begin(), lower.parts.end(), [](const QRect& p) { return p.width() >= p.height(); })) {
          return true;
        }
        if (high > 2 * low) return false;
        return std::abs(letterRowsOf(px, before, backgroundOf(px, a)).baseline -
                        letterRowsOf(px, line, backgroundOf(px, b)).baseline) <= 1;
      };
      if (gap >= 0 && gap <= 4 * high && verticalOverlap(a, b) * 5 >= low * 4 &&
          channelDistance(backgroundOf(px, a), backgroundOf(px, b)) <= kFlatContrast && oneSize()) {
        if (auto grid = sharedCells(before, line); grid && gap <= kJoinedCells * grid->pitch) {
          for (const QRect& part : line.parts) before.add(part);
          continue;
        }
      }
    }
    joined.push_back(std::move(line));
  }
  return joined;
}

// Joined again until nothing changes: a short first field ("-rwxr-xr-x") shows its cells only
// beside the rest of its row, once that is one line.
std::vector<TextLine> withRowsJoined(const Pixels& px, std::vector<TextLine> lines) {
  for (size_t before = lines.size() + 1; lines.size() < before;) {
    before = lines.size();
    lines = withRowsJoinedOnce(px, std::move(lines));
  }
  return lines;
}

// Whether the ground changes between the columns `before` and `after`: the flat columns nearest
// to each (an antialiased edge or a field's side between them shows no ground) are of another
// colour.
bool groundChanges(const Pixels& px, int before, int after, const QRect& box) {
  std::optional<QRgb> left, right;
  int x = before;
  for (; x <= after && !left; ++x) left = columnGround(px, x, box);
  for (int r = after; r >= x && !right; --r) right = columnGround(px, r, box);
  return left && right && channelDistance(*left, *right) > kFlatContrast;
}

// `lines` with each line cut where the ground changes between two of its glyphs: a gutter's line
// number beside code on another shade, a selected word, a word on a filled box (`fills`). Each side is read on its own ground, and a
// word is never run into its neighbour across the change. The ground is taken right after the one
// glyph and right before the next, over the same rows, so a gradient behind the line cuts nothing.
std::vector<TextLine> withGroundsApart(const Pixels& px, std::vector<TextLine> lines, const std::vector<QRect>& fills,
                                      const std::vector<QRect>& cells) {
  return cutLines(std::move(lines), [&](const TextLine& line, const TextLine& piece, const QRect& part) {
    // A glyph set flush against its box's side leaves no column of the box's ground beside it.
    // A letter in a reversed cell stays in its word, on whichever side the cell's ground lies.
    const QRect& last = piece.parts.back();
    const int right = piece.box.right();
    const bool inCell = fillHolding(part, cells) >= 0, lastInCell = fillHolding(last, cells) >= 0;
    return (fillHolding(part, fills) != fillHolding(last, fills) && part.left() > right) ||
           (!inCell && !lastInCell && part.left() - right >= 3 && groundChanges(px, right + 1, part.left() - 1, line.box));
  });
}

// Whether the column `x` shows `ground` over most of the `rows` rows above and below `box` that lie
// on the image: a gutter's or a panel's side runs on past the line.
bool groundRunsPast(const Pixels& px, int x, const QRect& box, QRgb ground, int rows) {
  int seen = 0, alike = 0;
  for (int k = 1; k <= rows; ++k) {
    for (const int y : {box.top() - k, box.bottom() + k}) {
      if (y < 0 || y >= px.height()) continue;
      ++seen;
      alike += channelDistance(px.at(x, y), ground) <= kFlatContrast;
    }
  }
  return seen >= rows && alike * 10 >= seen * 8;
}

// `lines` with a line number cut from its line where it stands on a gutter: glyph-sized parts at
// the line's start on a ground of their own that runs on above and below the line, then another
// ground. Done before marks are taken from the lines' ends, so that each is judged on its own
// ground (against the code's, a gutter is all ink, and its number looks like a filled box). A box's
// fill ends with the box, and a label beside a field is wider than its glyphs.
std::vector<TextLine> withGuttersApart(const Pixels& px, std::vector<TextLine> lines) {
  std::vector<TextLine> cut;
  for (TextLine& line : lines) {
    std::vector<QRect> parts = line.parts;
    std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    const int h = line.box.height();
    int right = INT32_MIN;
    size_t split = 0;
    for (size_t i = 0; i < parts.size() && i <= 4; ++i) {
      if (i > 0 && parts[i].left() - right >= 3) {
        int x = right + 1;
        std::optional<QRgb> left;
        for (; x < parts[i].left() && !left; ++x) left = columnGround(px, x, line.box);
        if (left && groundChanges(px, right + 1, parts[i].left() - 1, line.box) &&
            groundRunsPast(px, x - 1, line.box, *left, h)) {
          split = i;
        }
        break;
      }
      if (parts[i].width() > h) break;
      right = std::max(right, parts[i].right());
    }
    if (split == 0) {
      cut.push_back(std::move(line));
      continue;
    }
    TextLine number, rest;
    for (size_t i = 0; i < parts.size(); ++i) (i < split ? number : rest).add(parts[i]);
    number.gutterNumber = true;
    cut.push_back(std::move(number));
    cut.push_back(std::move(rest));
  }
  return cut;
}

}  // namespace

std::vector<TextLine> findLines(const Pixels& px) {
  std::vector<QRect> bars, fills, cells;
  std::vector<uint8_t> edges = textEdges(px, fills, cells);
  // Upright edges beside rows may be the bars of rows one under the other that touch (a
  // compiler's gutter): kept with the bars, which join a row's parts only where they stand in its cells.
  std::vector<QRect> uprights;
  std::vector<TextLine> lines = groupLines(
      withBridgesCut(px, withoutLabelIcons(px, withoutFrames(px, withoutEdgesHoldingLines(edgeGroups(edges, px.width(), px.height()),
                                                                                        px.height(), uprights)))),
      bars);
  lines = withFillsApart(withGuttersApart(px, inReadingOrder(withBranchRowsApart(px, std::move(lines)))), fills);
  bars.insert(bars.end(), uprights.begin(), uprights.end());
  edges = {};
  std::vector<QRect> found;
  for (const TextLine& line : lines) found.push_back(line.box);
  if (CorrectionRules::on(CorrectionRule::CheckBoxes)) {
    for (TextLine& line : lines) dropTouchingCheckBox(px, line);
  }
  // Upright strokes taken from the lines' ends may be a "|" between two words (see
  // withRowsJoinedAcrossBars).
  for (TextLine& line : lines) {
    const std::vector<QRect> parts = line.parts;
    if (CorrectionRules::on(CorrectionRule::WidgetMarks)) dropWidgetMarks(px, line);
    for (const QRect& part : parts) {
      if (isBar(part) && std::find(line.parts.begin(), line.parts.end(), part) == line.parts.end()) bars.push_back(part);
    }
  }
  lines = withoutWindowButtons(px, std::move(lines), found);
  lines = withRowsJoined(px, withGroundsApart(px, std::move(lines), fills, cells));
  if (CorrectionRules::on(CorrectionRule::RowBars)) takeBarsInCells(lines, bars);
  lines = withRowsJoinedAcrossBars(px, std::move(lines), bars);
  takeDrawnBranches(px, lines);
  if (CorrectionRules::on(CorrectionRule::ListBullets)) takeListBullets(px, lines);
  if (CorrectionRules::on(CorrectionRule::RowCells)) markRowCells(px, lines, fills);
  if (CorrectionRules::on(CorrectionRule::GridRows)) lines = withGridCellsApart(px, std::move(lines));
  if (CorrectionRules::on(CorrectionRule::TableRows)) markTableRows(px, lines);
  if (CorrectionRules::on(CorrectionRule::TerminalRows)) noteBarsBefore(px, lines, bars);
  takeReversedCells(lines, cells);
  return lines;
}

}  // namespace vm::screentext
