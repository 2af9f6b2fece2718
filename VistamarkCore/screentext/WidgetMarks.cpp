#include "screentext/WidgetMarks.h"

#include "screentext/Ink.h"
#include "screentext/LineBackground.h"

#include <QPoint>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vm::screentext {
namespace {

// The band the letters of a line fill: from the top of its capitals and ascenders to its
// baseline, taken from the parts inside the line (its ends may be widget marks).
struct LetterBand {
  int top = 0, baseline = 0;
  int height() const { return baseline - top + 1; }
};

LetterBand letterBand(const Ink& ink, const std::vector<QRect>& parts, bool withEnds = false) {
  // Between two words of one height a line may hold only signs (a prompt's "user@host" and
  // "~/dir$", each of touching glyphs, with ":" and "~" between them): their rows are no band of
  // letters, the words' are. And the ends are left out to judge them against the letters between
  // them only where two letters stand there at least: one is too few to tell a baseline by ("4" of
  // "09:41", whose crossbar holds most of its ink).
  bool signsBetweenWords = false, fewLettersInside = false;
  if (parts.size() >= 4) {
    auto taller = [](const QRect& a, const QRect& b) { return a.height() < b.height(); };
    const int inside = std::max_element(parts.begin() + 1, parts.end() - 1, taller)->height();
    const int low = std::min(parts.front().height(), parts.back().height());
    const int high = std::max(parts.front().height(), parts.back().height());
    signsBetweenWords = inside < kLetterHeight && inside * 2 <= low && low >= kLetterHeight && high * 2 <= low * 3;
    fewLettersInside = std::count_if(parts.begin() + 1, parts.end() - 1, [&](const QRect& p) { return p.height() * 2 > inside; }) < 2;
  }
  const bool skipEnds = parts.size() >= 4 && !withEnds && !signsBetweenWords && !fewLettersInside;
  const size_t from = skipEnds ? 1 : 0, to = skipEnds ? parts.size() - 1 : parts.size();
  QRect inner;
  int tallest = 0;
  for (size_t i = from; i < to; ++i) inner |= parts[i], tallest = std::max(tallest, parts[i].height());
  // The baseline is the lowest row still well filled with ink: below it only descenders reach.
  // Signs less than half as tall as the letters (hyphens, dots, an underscore) are left out: a
  // row of hyphens ("-rw-r--r--") holds more ink than the letters' baseline.
  auto letter = [&](const QRect& p) { return p.height() * 2 > tallest; };
  if (inner.isEmpty()) return {inner.top(), inner.bottom()};
  std::vector<int> rows(size_t(inner.height()), 0);
  for (size_t i = from; i < to; ++i) {
    const QRect& p = parts[i];
    if (!letter(p)) continue;
    for (int y = p.top(); y <= p.bottom(); ++y) {
      for (int x = p.left(); x <= p.right(); ++x) rows[size_t(y - inner.top())] += ink.at(x, y);
    }
  }
  const int most = *std::max_element(rows.begin(), rows.end());
  int baseline = inner.bottom(), top = inner.top();
  while (baseline > inner.top() && rows[size_t(baseline - inner.top())] * 100 < most * 35) --baseline;
  while (top < baseline && rows[size_t(top - inner.top())] == 0) ++top;
  return {top, baseline};
}

// Whether `part` is a block of letter height: a solid or stippled text cursor. It fills its cell
// from the letters' top: a bold small letter at a small size ("s") may be as solid, but it starts at
// the x-height.
bool isCursorBlock(const Ink& ink, const QRect& part, const LetterBand& band) {
  const QRect b = ink.bounds(part);
  if (b.isNull() || b.width() < std::max(4, b.height() * 4 / 10) || b.height() * 10 < band.height() * 7 ||
      b.width() > b.height() * 3 / 2 || b.top() > band.top + 1) {
    return false;
  }
  // A cursor fills a character cell, taller than wide: a small letter of heavy strokes ("a" or "s"
  // of a keyword at 11 px) is about as wide as tall, and may look as solid or as stippled.
  if (b.height() * 4 < b.width() * 5) return false;
  const QRect inner = b.adjusted(1, 1, -1, -1);
  const int area = inner.width() * inner.height();
  if (area <= 0) return false;
  // Solid to its edges: a narrow glyph's stem ("l", "$") fills the inside of its box too, but
  // not the box's sides beside the stem.
  const int cover = ink.count(inner);
  if (cover * 100 >= area * 88) return ink.count(b) * 100 >= b.width() * b.height() * 80;
  // A stipple: neighbours across and down differ nearly everywhere. Its inside is three pixels
  // wide at least for that to tell: inside a narrow glyph of 1-pixel strokes (a bitmap font's "}",
  // four pixels wide) every stroke is beside ground, and neighbours differ as often.
  if (inner.width() < 3) return false;
  int changes = 0;
  for (int y = inner.top(); y <= inner.bottom(); ++y) {
    for (int x = inner.left(); x <= inner.right(); ++x) {
      changes += (ink.at(x, y) != ink.at(x + 1, y)) + (ink.at(x, y) != ink.at(x, y + 1));
    }
  }
  return changes * 10 >= area * 2 * 7;
}

// Whether `part`, alone on its line, is a solid block a character cell wide, taller than wide: a
// terminal's cursor on an empty prompt line. Its cell takes in the line spacing, so it may be
// narrower beside its height than a cursor beside letters; no glyph is solid to its edges so.
bool isLoneCursor(const Ink& ink, const QRect& part) {
  const QRect b = ink.bounds(part);
  if (b.isNull() || b.height() < kLetterHeight + 1 || b.width() < std::max(4, b.height() / 4) ||
      b.height() * 4 < b.width() * 5) {
    return false;
  }
  const QRect inner = b.adjusted(1, 1, -1, -1);
  return ink.count(inner) * 100 >= inner.width() * inner.height() * 88 &&
         ink.count(b) * 100 >= b.width() * b.height() * 80;
}

// Whether `part`, at one end of a line and `gap` pixels from the next part, is a terminal's hollow
// cursor (an unfocused window's): an empty box with square corners, standing apart, a cell tall
// (from the letters' top or above to their baseline or below), however narrow for its height.
bool isHollowCursor(const Ink& ink, const QRect& part, const LetterBand& band, int gap) {
  const QRect b = ink.bounds(part);
  return gap >= 2 && !b.isNull() && b.top() <= band.top && b.bottom() >= band.baseline && ink.emptyBox(b);
}

// Whether `part`, at one end of a line and `gap` pixels from the next part, is a check box, a radio
// button or a hollow cursor: a square-ish shape about as tall as the letters, standing apart from
// them, filled with a colour of its own (the field colour toolkits give their indicators) or
// outlined on all four sides. Letters have the line's background inside them.
bool isIndicator(const Pixels& px, const Ink& ink, const QRect& part, const LetterBand& band, QRgb background,
                 int gap, const QRect& between) {
  const QRect b = ink.bounds(part);
  if (b.isNull() || b.width() * 4 < b.height() * 3 || b.height() * 4 < b.width() * 3) return false;
  if (b.height() * 2 < band.height() || b.height() > 2 * band.height()) return false;
  if (gap < 2) return false;
  // A fill of one colour (antialiased letters have mixed tones inside, not one of their own):
  // inside the mark's outline, or around a mark drawn on a box whose own outline hardly shows.
  auto filled = [&](const QRect& area, int share, bool bounded) {
    std::vector<QRgb> own;
    int awayFromInk = 0;  // a fill spreads between strokes; a glyph's edge tones all touch its ink
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const int d = channelDistance(px.at(x, y), background);
        if (d <= kFlatContrast || d > 2 * kEdgeContrast) continue;
        own.push_back(px.at(x, y));
        awayFromInk += !ink.at(x - 1, y) && !ink.at(x + 1, y) && !ink.at(x, y - 1) && !ink.at(x, y + 1);
      }
    }
    if (int(own.size()) * 100 < area.width() * area.height() * share || awayFromInk * 4 < int(own.size())) return false;
    const QRgb fill = commonColour(own);
    const auto same = std::count_if(own.begin(), own.end(), [&](QRgb c) { return channelDistance(c, fill) <= kFlatContrast; });
    if (same * 10 < long(own.size()) * 7) return false;
    // A box's fill ends at its outline; a gutter's or a column's ground runs on above and below it
    // for a line's height or more, past the line numbers over and under it.
    for (const int step : {-1, 1}) {
      bool runsOn = true;
      for (int k = 1; k <= band.height() && runsOn; ++k) {
        const int y = step < 0 ? b.top() - k : b.bottom() + k;
        int alike = 0;
        if (y >= 0 && y < px.height()) {
          for (int x = b.left(); x <= b.right(); ++x) alike += channelDistance(px.at(x, y), background) > kFlatContrast;
        }
        runsOn = alike * 2 >= b.width();
      }
      if (runsOn) return false;
    }
    if (!bounded) return true;
    // The fill ends at the box: between it and the words lies another colour (a panel of another
    // colour than the line's, behind a word, goes on).
    int alike = 0;
    for (int y = between.top(); y <= between.bottom(); ++y) {
      for (int x = between.left(); x <= between.right(); ++x) alike += channelDistance(px.at(x, y), fill) <= kFlatContrast;
    }
    return alike * 2 < between.width() * between.height();
  };
  if (filled(b.adjusted(b.width() / 4, b.height() / 4, -b.width() / 4, -b.height() / 4), 30, false)) return true;
  const int margin = std::max(2, band.height() / 4);
  const QRect around = b.adjusted(-margin, -margin, margin, margin) & QRect(0, 0, px.width(), px.height());
  if (between.isValid() && filled(around, 35, true)) return true;
  if (gap < std::max(3, band.height() / 3)) return false;
  // Outlined only: a hollow cursor fills its cell from the letters' top; a round small letter at a
  // line's end ("parser.o" in a fixed-pitch font, its "o" a cell apart) starts at the x-height. On
  // a line of small letters alone the x-height is the letters' top: the cursor is a rectangle, and
  // the letter round, its corners blank ("org.." after a hex dump's bytes).
  // (The part found from the edges may leave out an outline's first column or row: the box is
  // its ink a pixel around.)
  const QRect o = ink.bounds(part.adjusted(-1, -1, 1, 1));
  if (o.top() > band.top + band.height() / 5) return false;
  if (!ink.at(o.left(), o.top()) || !ink.at(o.right(), o.top()) || !ink.at(o.left(), o.bottom()) || !ink.at(o.right(), o.bottom())) {
    return false;
  }
  return ink.straightSides(o);
}

// `part` without the upright strokes at its `left` (or right) end that are taller than any letter
// (a caret, a field's side touching the first or last letter; columns between them with nothing
// at letter height go too), and without what is left of them outside the letters' rows (a rounded
// frame's corners). Null when nothing is left; `part` itself when there are no such strokes.
QRect withoutEndStrokes(const Ink& ink, const QRect& part, const LetterBand& band, bool left) {
  const QRect b = ink.bounds(part);
  if (b.isNull() || b.height() < band.height() + 2) return part;
  int peeled = 0, strokes = 0;
  int strokeX = 0, strokeTop = 0, strokeBottom = 0;  // the innermost stroke peeled
  for (int i = 0; i < b.width(); ++i) {
    const int x = left ? b.left() + i : b.right() - i;
    // From the top of the letters to below their baseline: "l" ends on it, "p" starts lower.
    int end = 0;
    const int run = ink.columnRun(x, b.top(), b.bottom(), &end);
    if (run >= band.height() + 2 && end >= band.baseline + 2 && end - run + 1 <= band.top + band.height() / 8 + 1) {
      // Short arms inward at both of its ends make it a bracket; a frame's arms run on.
      const int step = left ? 1 : -1, first = end - run + 1, middle = (first + end) / 2;
      int stem = 1;  // the stroke's own width
      while (stem < band.height() && ink.at(x + step * stem, first) && ink.at(x + step * stem, middle) &&
             ink.at(x + step * stem, end)) {
        ++stem;
      }
      // A stem whose top row goes on inward a little (no further than half the letters' height) is
      // a letter's: the stem of "p" (or of "q" at a line's end) reaches below the baseline from the
      // top of letters without ascenders, its bowl joined at its top, its foot alone. A caret
      // stands taller than the letters it touches, and a frame's side has its bottom edge too.
      if (first >= band.top && !ink.at(x + step * stem, end) && !ink.at(x + step * (stem + 1), end)) {
        const int from = ink.at(x + step * stem, first) ? stem : stem + 1;
        int joined = 0;
        while (joined <= band.height() && ink.at(x + step * (from + joined), first)) ++joined;
        if (joined >= 1 && joined <= band.height() / 2 + 1) break;
      }
      // An arm's length, 0 where the ink goes on past its row (a rounded frame's corner).
      auto arm = [&](int y, int outward) {
        int n = 0;
        while (n <= band.height() && ink.at(x + step * (stem + n), y)) ++n;
        for (int k = -1; k <= stem + n; ++k) {
          if (ink.at(x + step * k, y + outward)) return 0;
        }
        return n;
      };
      const int top = arm(first, -1), bottom = arm(end, 1);
      if (top >= 1 && bottom >= 1 && top * 2 <= band.height() && bottom * 2 <= band.height()) return part;
      ++strokes;
      strokeX = x, strokeTop = first, strokeBottom = end;
    } else if (ink.columnRun(x, band.top, band.baseline) > 0) {
      break;
    }
    peeled = i + 1;
  }
  if (strokes == 0) return part;
  const QRect rest = left ? b.adjusted(peeled, 0, 0, 0) : b.adjusted(0, 0, -peeled, 0);
  if (!rest.isValid()) return QRect();
  // Keep the rest's ink that reaches the letters' rows.
  QRect kept, underscores;
  std::vector<uint8_t> seen(size_t(rest.width()) * rest.height(), 0);
  for (int sy = rest.top(); sy <= rest.bottom(); ++sy) {
    for (int sx = rest.left(); sx <= rest.right(); ++sx) {
      if (!ink.at(sx, sy) || seen[size_t(sy - rest.top()) * rest.width() + (sx - rest.left())]) continue;
      QRect component;
      std::vector<QPoint> stack{{sx, sy}};
      seen[size_t(sy - rest.top()) * rest.width() + (sx - rest.left())] = 1;
      while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        component |= QRect(p, QSize(1, 1));
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = p.x() + dx, y = p.y() + dy;
            if (!rest.contains(x, y) || !ink.at(x, y)) continue;
            uint8_t& s = seen[size_t(y - rest.top()) * rest.width() + (x - rest.left())];
            if (!s) s = 1, stack.push_back({x, y});
          }
        }
      }
      if (component.bottom() >= band.top && component.top() <= band.baseline) kept |= component;
      // An underscore drawn apart a row or two below the baseline ("HomeNet_5G|"): flat, and no
      // lower than a quarter of the letters' height.
      if (component.height() <= 2 && component.width() >= 3 * component.height() && component.top() > band.baseline &&
          component.top() <= band.baseline + std::max(2, band.height() / 4)) {
        underscores |= component;
      }
    }
  }
  // It belongs to the letters above it.
  if (!kept.isNull() && !underscores.isNull() && underscores.left() >= kept.left() && underscores.right() <= kept.right()) {
    kept |= underscores;
  }
  // One column against the stroke and no longer than it is the stroke's own antialiased edge, no
  // letter: a "|" set between pixels keeps a paler column beside it.
  if (!kept.isNull() && kept.width() == 1 && std::abs(kept.left() - strokeX) == 1 && kept.top() >= strokeTop &&
      kept.bottom() <= strokeBottom) {
    return QRect();
  }
  // What stays is a letter only when it is as tall as one ("[" keeps its stem).
  if (!kept.isNull() && kept.height() * 2 < band.height()) return part;
  if (kept.isNull()) return QRect();
  // Grown by a pixel as parts are (an edge marks the first of two differing pixels), but not back
  // over the strokes peeled at the right: a caret right after the last letter stays out.
  // (Never past the picture: a line cut by its bottom edge has no row below.)
  return kept.adjusted(0, 0, 1, 1) & QRect(QPoint(part.left(), part.top()), QPoint(left ? part.right() : rest.right(), part.bottom() + 1)) &
         ink.box();
}

// Whether `part`, at one end of a line and `gap` pixels from the rest, is an icon drawn in colours
// of its own beside the words (a button's check or cross, a status light): about as tall as the
// letters, about as wide as tall (a narrow glyph such as a gutter's "1" in a colour of its own is
// text), and its ink far from the colour of the text and from that of
// `nearest`, the part beside it. A letter of a coloured word (a terminal's green user name before
// its grey command) has the colour of the letter beside it.
bool isColourIcon(const Pixels& px, const Ink& ink, const QRect& part, const std::vector<QRect>& rest,
                  const QRect& nearest, const LetterBand& band, QRgb background, int gap) {
  const QRect b = ink.bounds(part);
  if (b.isNull() || b.height() * 10 < band.height() * 6 || b.height() * 2 > band.height() * 3 ||
      b.width() * 5 > b.height() * 8 || b.width() * 4 < b.height() * 3) {
    return false;
  }
  if (gap < std::max(2, band.height() / 5)) return false;
  // Beside a sign less than half its height (a colon) no letters tell the line's band: a coloured
  // number before its colon (grep's "4:") is text.
  if (nearest.height() * 2 < b.height()) return false;
  // Ink standing on the letters' baseline and reaching about their top or higher (a digit beside
  // lower-case letters) is a glyph's: a coloured keyword or number in code ("if", "0"), a capital
  // before words whose slash reaches above it (git's red "M src/main.c"). An icon is centred on the
  // line and reaches below the baseline.
  // (A row of underscores can pull the baseline a row lower.)
  if (std::abs(b.bottom() - band.baseline) <= 1 && b.top() <= band.top + std::max(1, band.height() / 5)) return false;
  const QRgb colour = inkColour(px, {part}, background);
  // A shade of grey is no colour of its own: a gutter's grey line number beside black code.
  const int tint = std::max({qRed(colour), qGreen(colour), qBlue(colour)}) -
                   std::min({qRed(colour), qGreen(colour), qBlue(colour)});
  if (tint < kEdgeContrast) return false;
  const QRgb nearestColour = inkColour(px, {nearest}, background);
  // Its side toward the words in their colour: a coloured letter touching a glyph of another
  // colour ("git" in blue, then a grey "$"), which an icon drawn apart never is.
  const int side = std::max(2, b.width() / 3);
  const QRect toward = nearest.center().x() < b.center().x() ? QRect(b.left(), b.top(), side, b.height())
                                                             : QRect(b.right() - side + 1, b.top(), side, b.height());
  if (channelDistance(inkColour(px, {toward}, background), nearestColour) <= 80) return false;
  return channelDistance(colour, inkColour(px, rest, background)) > 80 && channelDistance(colour, nearestColour) > 80;
}

// The band of the letters of `parts` (from the left) to judge the part at one end against: that of
// the line (of its inner parts when it has four or more), or for a line of one long part (glyphs
// that touch, and a caret touching the last of them) that of the part without its two outermost
// columns at that end.
LetterBand bandBesideEnd(const Ink& ink, const std::vector<QRect>& parts, bool left) {
  if (parts.size() >= 2) return letterBand(ink, parts);
  const QRect b = ink.bounds(parts.front());
  if (b.width() <= 2) return letterBand(ink, parts, true);
  return letterBand(ink, {left ? b.adjusted(2, 0, 0, 0) : b.adjusted(0, 0, -2, 0)}, true);
}

}  // namespace

void dropWidgetMarks(const Pixels& px, TextLine& line) {
  if (line.parts.empty()) return;
  const QRect around = line.box.adjusted(-1, -1, 1, 1) & QRect(0, 0, px.width(), px.height());
  // A line of one part less than twice as wide as tall is a glyph or two (a gutter's "7"): its
  // letters make no band to measure a mark against. A solid block alone is a terminal's cursor
  // on an empty prompt line (read as "U" or "I"), told against the ground around it: a cursor
  // fills most of its line's box.
  const QRect& first = line.parts.front();
  if (line.parts.size() == 1 && first.width() < 2 * first.height()) {
    if (isLoneCursor(Ink(px, around, commonColour(pixelsAround(px, first))), first)) {
      line.parts.clear();
      line.box = QRect();
    }
    return;
  }
  std::vector<QRect> parts = line.parts;
  std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  const QRgb background = backgroundOf(px, line.box);
  const Ink ink(px, around, background);
  bool changed = false;
  for (int pass = 0; pass < 3 && !parts.empty(); ++pass) {
    const LetterBand band = letterBand(ink, parts);
    bool changedNow = false;
    for (bool left : {true, false}) {
      if (parts.empty()) break;
      QRect& end = left ? parts.front() : parts.back();
      const QRect rest = withoutEndStrokes(ink, end, bandBesideEnd(ink, parts, left), left);
      if (rest != end) {
        changedNow = true;
        if (rest.isNull()) {
          left ? (void)parts.erase(parts.begin()) : parts.pop_back();
        } else {
          end = rest;
        }
        continue;
      }
      if (parts.size() < 2) continue;
      // The part beside the end one that is not inside it (a check mark is).
      const QRect mark = end, markInk = ink.bounds(end);
      int gap = INT32_MAX;
      QRect between;  // the band's rows between the mark and the nearest part
      QRect nearest;
      for (const QRect& p : parts) {
        if (mark.contains(p) || markInk.isNull()) continue;
        const QRect b = ink.bounds(p);
        if (b.isNull()) continue;
        const int g = left ? b.left() - markInk.right() - 1 : markInk.left() - b.right() - 1;
        if (g >= gap) continue;
        gap = g;
        nearest = p;
        between = left ? QRect(QPoint(markInk.right() + 1, band.top), QPoint(b.left() - 1, band.baseline))
                       : QRect(QPoint(b.right() + 1, band.top), QPoint(markInk.left() - 1, band.baseline));
      }
      if (gap == INT32_MAX) continue;
      std::vector<QRect> others;
      for (const QRect& p : parts) {
        if (!mark.contains(p)) others.push_back(p);
      }
      if (isCursorBlock(ink, end, band) || isHollowCursor(ink, end, band, gap) ||
          isIndicator(px, ink, end, band, background, gap, between) ||
          isColourIcon(px, ink, end, others, nearest, band, background, gap)) {
        parts.erase(std::remove_if(parts.begin(), parts.end(), [&](const QRect& p) { return mark.contains(p); }),
                    parts.end());
        changedNow = true;
      }
    }
    if (!changedNow) break;
    changed = true;
  }
  // Inside the line (a field's caret after its label), only strokes that touch a letter: a lone
  // upright stroke there may be a "|".
  if (parts.size() >= 3) {
    // The ends are letters by now: with them the band reaches the capitals' tops, so that a
    // "p" between letters without ascenders ("Open") is no caret.
    const LetterBand band = letterBand(ink, parts, true);
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
      for (bool left : {true, false}) {
        const QRect rest = withoutEndStrokes(ink, parts[i], band, left);
        if (!rest.isNull() && rest != parts[i]) parts[i] = rest, changed = true;
      }
    }
  }
  if (!changed) return;
  TextLine kept;
  for (const QRect& part : parts) kept.add(part);
  line = std::move(kept);
}

void dropTouchingCheckBox(const Pixels& px, TextLine& line) {
  if (line.parts.size() < 2) return;
  auto first = std::min_element(line.parts.begin(), line.parts.end(),
                                [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  const QRect part = *first;
  const QRgb background = backgroundOf(px, line.box);
  // As edges are found: a sunken box's light side stands out little.
  auto ink = [&](int x, int y) {
    return part.contains(x, y) && channelDistance(px.at(x, y), background) > kEdgeContrast;
  };
  auto run = [&](int x, int y, int dx, int dy) {
    int n = 0;
    while (ink(x + dx * n, y + dy * n)) ++n;
    return n;
  };
  // The top of the part's first column of ink.
  int left = -1, top = -1;
  for (int x = part.left(); x <= part.right() && left < 0; ++x) {
    for (int y = part.top(); y <= part.bottom(); ++y) {
      if (ink(x, y)) {
        left = x, top = y;
        break;
      }
    }
  }
  if (left < 0) return;
  const int height = run(left, top, 0, 1), width = run(left, top, 1, 0);
  if (height < 8 || height * 10 < line.box.height() * 6 || width * 5 < height * 4 || width * 4 > height * 5) return;
  const int right = left + width - 1, bottom = top + height - 1;
  if (run(right, top, 0, 1) * 5 < height * 4 || run(left, bottom, 1, 0) * 5 < width * 4) return;
  // A bar right across its middle joins the sides of a letter (a bold "B"): a tick crosses a box
  // aslant.
  for (int y = top + 2; y <= bottom - 2; ++y) {
    if (run(left, y, 1, 0) >= width) return;
  }
  const QRect box(QPoint(left, top), QPoint(right, bottom));
  // A round glyph's waist ("0", "O" antialiased at 12 px, its corners faint but inked) makes such
  // an outline too, with its arcs going on above and below it; a box's outline is its own top and
  // bottom (a bevel or shadow adds a row on one side only).
  bool inkAbove = false, inkBelow = false;
  for (int x = left + 1; x < right; ++x) {
    for (int y = part.top(); y < top; ++y) inkAbove = inkAbove || ink(x, y);
    for (int y = bottom + 1; y <= part.bottom(); ++y) inkBelow = inkBelow || ink(x, y);
  }
  if (inkAbove && inkBelow) return;
  // The label's letters: the part's ink right of the box.
  QRect rest;
  for (int y = part.top(); y <= part.bottom(); ++y) {
    for (int x = right + 1; x <= part.right(); ++x) {
      if (ink(x, y)) rest |= QRect(x, y, 1, 1);
    }
  }
  TextLine kept;
  for (const QRect& p : line.parts) {
    if (p == part) {
      if (!rest.isNull()) kept.add(rest.adjusted(0, 0, 1, 1) & part);
    } else if (!box.contains(p)) {
      kept.add(p);
    }
  }
  line = std::move(kept);
}

}  // namespace vm::screentext
