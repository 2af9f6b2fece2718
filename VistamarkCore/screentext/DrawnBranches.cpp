#include "screentext/DrawnBranches.h"

#include "screentext/CellGrid.h"
#include "screentext/CorrectionRules.h"
#include "screentext/Ink.h"
#include "screentext/LineBackground.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vm::screentext {

QChar boxSign(int arms) {
  switch (arms) {
    case ArmUp | ArmDown: return QChar(0x2502);                       // │
    case ArmLeft | ArmRight: return QChar(0x2500);                    // ─
    case ArmDown | ArmRight: return QChar(0x250C);                    // ┌
    case ArmDown | ArmLeft: return QChar(0x2510);                     // ┐
    case ArmUp | ArmRight: return QChar(0x2514);                      // └
    case ArmUp | ArmLeft: return QChar(0x2518);                       // ┘
    case ArmUp | ArmDown | ArmRight: return QChar(0x251C);            // ├
    case ArmUp | ArmDown | ArmLeft: return QChar(0x2524);             // ┤
    case ArmDown | ArmLeft | ArmRight: return QChar(0x252C);          // ┬
    case ArmUp | ArmLeft | ArmRight: return QChar(0x2534);            // ┴
    case ArmUp | ArmDown | ArmLeft | ArmRight: return QChar(0x253C);  // ┼
    default: return QChar();
  }
}

namespace {

// Whether the pixel at (x, y) stands out from `ground` (none outside the picture).
bool inkAt(const Pixels& px, QRgb ground, int x, int y) {
  return insidePicture(x, y, px.width(), px.height()) && channelDistance(px.at(x, y), ground) > 2 * kEdgeContrast;
}

// Trunk cells and blank cells before a branch's joint this many at most: four levels of a tree.
constexpr int kMostCellsBefore = 16;

struct Branch {
  QString text;  // the signs, and the spaces between them and the words
  QRect box;
  int end = 0;  // its last column: the words start after it
  std::vector<QRect> words;  // the parts of the line after it
};

// The cells of a branch: the flat stroke through the middle of its row starts at the joint's
// upright, which stands in the middle of its cell.
class BranchCells {
 public:
  // The uprights run from the flat stroke's rows (`armTop` to `armBottom`) to the row's top or
  // bottom: a third of the letters' height (`letters`) away at least. Nothing else is drawn in
  // their cells over the letters' rows.
  BranchCells(const Pixels& px, QRgb ground, double pitch, double joint, int armTop, int armBottom, const QRect& letters)
      : px_(px), ground_(ground), pitch_(pitch), joint_(joint), armTop_(armTop), armBottom_(armBottom),
        top_(armTop - std::max(2, letters.height() / 3)), bottom_(armBottom + std::max(2, letters.height() / 3)),
        lettersTop_(letters.top()), lettersBottom_(letters.bottom()) {}

  // The rows of the cells: what a branch's box takes in.
  int top() const { return top_; }
  int bottom() const { return bottom_; }

  double left(int cell) const { return joint_ + (cell - 0.5) * pitch_; }

  // The strokes of `cell` that leave its middle, or -1 when it holds other ink (a letter).
  int armsOf(int cell) const {
    const double centre = joint_ + cell * pitch_;
    const int l = int(std::lround(left(cell))), r = int(std::lround(left(cell + 1))) - 1;
    const int top = top_, bottom = bottom_;
    // The upright: a column at the middle (a pixel either way) with ink on every row from the flat
    // stroke to the cell's top or bottom rows.
    auto upright = [&](int y0, int y1) {
      for (int x = int(std::floor(centre)) - 1; x <= int(std::ceil(centre)) + 1; ++x) {
        bool full = true;
        for (int y = y0; y <= y1 && full; ++y) full = ink(x, y);
        if (full) return true;
      }
      return false;
    };
    // The flat stroke: ink on one of its rows in every column from the cell's edge to the middle.
    auto flat = [&](int x0, int x1) {
      if (x0 > x1) return false;
      for (int x = x0; x <= x1; ++x) {
        bool any = false;
        for (int y = armTop_; y <= armBottom_ && !any; ++y) any = ink(x, y);
        if (!any) return false;
      }
      return true;
    };
    int arms = 0;
    if (upright(top, armTop_ - 1)) arms |= ArmUp;
    if (upright(armBottom_ + 1, bottom)) arms |= ArmDown;
    if (flat(l, int(std::floor(centre)) - 1)) arms |= ArmLeft;
    if (flat(int(std::ceil(centre)) + 1, r)) arms |= ArmRight;
    // Nothing else over the letters' rows: ink off the strokes (and their antialiased edges) is a
    // letter's; a glyph beside the cell may spill a pixel over its edge.
    int stray = 0;
    for (int y = std::min(top, lettersTop_); y <= std::max(bottom, lettersBottom_); ++y) {
      const bool onFlat = (arms & (ArmLeft | ArmRight)) && y >= armTop_ - 1 && y <= armBottom_ + 1;
      for (int x = l + 1; x < r; ++x) {
        const bool onUpright = (arms & (ArmUp | ArmDown)) && std::abs(x - centre) <= 1.5;
        stray += !onFlat && !onUpright && ink(x, y);
      }
    }
    return stray <= 1 ? arms : -1;
  }

 private:
  bool ink(int x, int y) const { return inkAt(px_, ground_, x, y); }

  const Pixels& px_;
  QRgb ground_;
  double pitch_, joint_;
  int armTop_, armBottom_, top_, bottom_, lettersTop_, lettersBottom_;
};

// The branch drawn before the words of `line`, in cells `pitch` wide, whose flat stroke runs on
// row `armTop` from `armLeft` to `armRight`: nothing when there is none.
std::optional<Branch> branchAt(const Pixels& px, const TextLine& line, double pitch, int armLeft, int armRight, int armTop) {
  const QRect box = line.box;
  const int h = box.height();
  const QRgb ground = backgroundOf(px, box);
  auto ink = [&](int x, int y) { return inkAt(px, ground, x, y); };
  while (ink(armLeft - 1, armTop)) --armLeft;
  // Its rows: those the run fills nearly whole, one or two pixels (a third of a cell at most).
  auto fills = [&](int y) {
    int n = 0;
    for (int x = armLeft; x <= armRight; ++x) n += ink(x, y);
    return n * 10 >= (armRight - armLeft + 1) * 9;
  };
  int armBottom = armTop;
  while (armBottom + 1 <= box.bottom() && fills(armBottom + 1)) ++armBottom;
  const int thickness = armBottom - armTop + 1;
  if (thickness > std::max(2.0, pitch / 3)) return std::nullopt;

  const double joint = armLeft + (thickness - 1) / 2.0;
  const BranchCells cells(px, ground, pitch, joint, armTop, armBottom, box);
  // The stroke ends at a cell's edge; a glyph right after it may touch it.
  const int last = int(std::lround((armRight + 1 - cells.left(1)) / pitch));
  if (last < 1) return std::nullopt;
  const int end = int(std::lround(cells.left(last + 1))) - 1;
  // It ends in the air: a frame's or a check box's edge turns a corner there.
  for (int x = end - 1; x <= std::min(end, armRight); ++x) {
    bool up = true, down = true;
    for (int y = armTop - 4; y <= armTop - 2; ++y) up = up && ink(x, y);
    for (int y = armBottom + 2; y <= armBottom + 4; ++y) down = down && ink(x, y);
    if (up || down) return std::nullopt;
  }
  Branch branch;
  // The words' parts: a part the stroke's last cell cuts keeps what lies after it, unless that is
  // only the stroke's end (a pixel past the cell's edge).
  const Ink after(px, QRect(QPoint(end + 1, box.top()), box.bottomRight()) & QRect(0, 0, px.width(), px.height()), ground);
  for (const QRect& part : line.parts) {
    if (part.right() <= end) continue;
    if (part.left() > end) {
      branch.words.push_back(part);
      continue;
    }
    // What it holds off the stroke's rows starts the glyph that touches the stroke.
    const QRect above(QPoint(end + 1, part.top()), QPoint(part.right(), armTop - 2)),
        below(QPoint(end + 1, armBottom + 2), part.bottomRight());
    const QRect offStroke = after.bounds(above) | after.bounds(below);
    if (!offStroke.isNull()) branch.words.push_back(QRect(QPoint(offStroke.left(), part.top()), part.bottomRight()));
  }
  // A flat mark wholly above the letters is an underscore of the line above, set tight on it.
  std::vector<int> heights;
  for (const QRect& part : branch.words) heights.push_back(part.height());
  if (!heights.empty()) {
    std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
    const int usual = heights[heights.size() / 2];
    int lettersTop = INT32_MAX;
    for (const QRect& part : branch.words) {
      if (part.height() * 10 >= usual * 6) lettersTop = std::min(lettersTop, part.top());
    }
    std::erase_if(branch.words, [&](const QRect& part) { return part.width() >= 2 * part.height() && part.bottom() < lettersTop; });
  }
  // The words start at the first of them.
  int wordsLeft = INT32_MAX;
  for (const QRect& part : branch.words) wordsLeft = std::min(wordsLeft, part.left());
  if (wordsLeft == INT32_MAX || wordsLeft - end - 1 > 2.5 * pitch) return std::nullopt;
  // A glyph that touches the stroke went with the branch's other strokes when those were left out
  // (a trunk too tall for a letter): it is taken back from the pixels of the cells before the words.
  QRect glyph;
  if (wordsLeft > end + 1) {
    const QRect before(QPoint(end + 1, box.top()), QPoint(wordsLeft - 1, box.bottom()));
    const Ink ink(px, before & QRect(0, 0, px.width(), px.height()), ground);
    const QRect bounds = ink.bounds(ink.box());
    // A letter or a digit: a stroke's antialiased end is no glyph.
    if (!bounds.isNull() && bounds.height() * 3 >= box.height()) glyph = bounds, wordsLeft = glyph.left();
  }
  // The words stand in the same cells: a proportional font's letters do not (an "e"'s bar is no
  // branch).
  TextLine words;
  for (const QRect& part : branch.words) words.add(part);
  const std::vector<double> centres = glyphCentres(words, h);
  if (centres.size() >= 3 && !CellGrid{joint, pitch}.holds(centres)) return std::nullopt;
  // The words' first cell: a glyph's ink starts within its cell (a part starts a pixel before it).
  const int first = int(std::floor((wordsLeft + 1 - cells.left(0)) / pitch));
  const int spaces = first - last - 1;
  if (spaces < 0 || spaces > 2) return std::nullopt;

  // The joint ("├" or "└": a check box's corner is a "┌"), then the stroke through its cells to the
  // last one's right edge ("─", or "┬" last after one "─" at least, whose upright leads down to
  // the next level's branches).
  QString signs;
  for (int cell = 0; cell <= last; ++cell) {
    const int arms = cells.armsOf(cell);
    const int flat = ArmLeft | ArmRight;
    const bool fits = cell == 0 ? arms == (ArmUp | ArmDown | ArmRight) || arms == (ArmUp | ArmRight)
                                : arms == flat || (cell == last && cell >= 2 && arms == (flat | ArmDown));
    if (!fits) return std::nullopt;
    signs += boxSign(arms);
  }
  // Before the joint: the trunks of the levels above, blank cells between.
  int start = 0, blanks = 0;
  for (int cell = -1; cell >= -kMostCellsBefore && cells.left(cell) >= -1; --cell) {
    const int arms = cells.armsOf(cell);
    if (arms == 0) {
      ++blanks;
      continue;
    }
    if (arms != (ArmUp | ArmDown)) break;
    signs = boxSign(arms) + QString(blanks, QLatin1Char(' ')) + signs;
    start = cell, blanks = 0;
  }
  if (!glyph.isNull()) branch.words.push_back(glyph.adjusted(0, 0, 1, 1));  // a part is a pixel wider than its ink
  branch.text = signs + QString(spaces, QLatin1Char(' '));
  branch.end = end;
  branch.box = QRect(QPoint(int(std::lround(cells.left(start))), cells.top()), QPoint(end, cells.bottom())) &
               QRect(0, 0, px.width(), px.height());
  return branch;
}

// The branch drawn before the words of `line`, in cells `pitch` wide: nothing when there is none.
std::optional<Branch> branchBefore(const Pixels& px, const TextLine& line, double pitch) {
  const QRect box = line.box;
  const QRgb ground = backgroundOf(px, box);
  auto ink = [&](int x, int y) { return inkAt(px, ground, x, y); };
  // The flat stroke: a run of ink on a row about the letters' middle, at least a cell and a third
  // long, that ends before the line does (a rule over a table's row runs on over the words); the
  // first on each row (underscores of the row above may come first).
  if (pitch < 5) return std::nullopt;  // too narrow for a stroke between a cell's edges and its middle
  const int from = std::max(0, box.left() - int(5 * pitch)), least = int(std::ceil(1.3 * pitch));
  for (int y = std::max(0, box.top() - box.height() / 4); y <= box.bottom() - box.height() / 4; ++y) {
    int run = 0;
    for (int x = from; x <= box.right(); ++x) {
      run = ink(x, y) ? run + 1 : 0;
      if (run >= least && !ink(x + 1, y)) {
        if (auto branch = branchAt(px, line, pitch, x - run + 1, x, y)) return branch;
        break;
      }
    }
  }
  return std::nullopt;
}

// `line` with the parts of `branch` taken out of it into its `branch`.
TextLine withBranch(const TextLine& line, const Branch& branch) {
  TextLine words = line;
  words.parts.clear();
  words.box = QRect();
  words.onlyBars = true;
  for (const QRect& part : branch.words) words.add(part);
  words.branch = branch.text;
  words.branchBox = branch.box;
  return words;
}

// The rows of the letters of `line` when parts more than twice as tall as its letters stand beside
// letters of rows one under the other (each row its own line, the tall parts left out); the line
// itself otherwise.
std::vector<TextLine> rowsBesideTallParts(const TextLine& line) {
  std::vector<int> heights;
  for (const QRect& part : line.parts) heights.push_back(part.height());
  std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
  const int usual = heights[heights.size() / 2];
  std::vector<QRect> letters;
  for (const QRect& part : line.parts) {
    if (part.height() <= 2 * usual) letters.push_back(part);
  }
  if (letters.size() == line.parts.size()) return {line};
  std::sort(letters.begin(), letters.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
  // Rows of letters first; dots and commas then go to the row nearest them.
  std::vector<TextLine> rows;
  for (const QRect& part : letters) {
    if (part.height() * 10 < usual * 6) continue;
    auto row = std::find_if(rows.begin(), rows.end(), [&](const TextLine& r) {
      return std::min(r.box.bottom(), part.bottom()) - std::max(r.box.top(), part.top()) + 1 > 0;
    });
    if (row == rows.end()) {
      rows.emplace_back().add(part);
    } else {
      row->add(part);
    }
  }
  if (rows.empty()) return {line};
  for (const QRect& part : letters) {
    if (part.height() * 10 >= usual * 6) continue;
    auto distance = [&](const TextLine& r) {
      return std::max({0, r.box.top() - part.bottom(), part.top() - r.box.bottom()});
    };
    auto nearest = std::min_element(rows.begin(), rows.end(), [&](const TextLine& a, const TextLine& b) { return distance(a) < distance(b); });
    // Far from every row it is a mark of a line above or below (an underscore under its letters).
    if (distance(*nearest) <= std::max(1, usual / 8)) nearest->add(part);
  }
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].box.top() <= rows[i - 1].box.bottom()) return {line};
  }
  if (rows.size() < 2) return {line};
  for (TextLine& row : rows) row.continuesRow = line.continuesRow;
  return rows;
}

// The cell pitch of the screen's fixed-pitch lines, for a line of a given height: a line after a
// branch may be too short to show its own.
class ScreenPitches {
 public:
  explicit ScreenPitches(const std::vector<TextLine>& lines) {
    for (const TextLine& line : lines) {
      if (auto grid = touchingCellGridOf(line, line.box.height())) grids_.emplace_back(line.box.height(), grid->pitch);
    }
  }
  bool empty() const { return grids_.empty(); }
  // The median pitch of the lines of about `line`'s height (half as tall to half as tall again).
  std::optional<double> pitchFor(const TextLine& line) const {
    const int h = line.box.height();
    std::vector<double> pitches;
    for (const auto& [height, pitch] : grids_) {
      if (std::abs(height - h) * 2 <= std::min(height, h)) pitches.push_back(pitch);
    }
    if (pitches.empty()) return std::nullopt;
    std::nth_element(pitches.begin(), pitches.begin() + long(pitches.size() / 2), pitches.end());
    return pitches[pitches.size() / 2];
  }

 private:
  std::vector<std::pair<int, double>> grids_;
};

std::optional<Branch> branchBefore(const Pixels& px, const TextLine& line, const ScreenPitches& pitches) {
  const std::optional<double> pitch = pitches.pitchFor(line);
  return pitch ? branchBefore(px, line, *pitch) : std::nullopt;
}

}  // namespace

std::vector<TextLine> withBranchRowsApart(const Pixels& px, std::vector<TextLine> lines) {
  if (!CorrectionRules::on(CorrectionRule::DrawnBranches)) return lines;
  const ScreenPitches pitches(lines);
  if (pitches.empty()) return lines;
  std::vector<TextLine> apart;
  std::vector<size_t> split;  // the rows cut apart, by their place in `apart`
  for (TextLine& line : lines) {
    std::vector<TextLine> rows = rowsBesideTallParts(line);
    // A row at the picture's edge may show too little of its branch to tell.
    const bool branched = rows.size() > 1 && std::any_of(rows.begin(), rows.end(), [&](const TextLine& row) {
      return branchBefore(px, row, pitches).has_value();
    });
    if (!branched) {
      apart.push_back(std::move(line));
      continue;
    }
    for (TextLine& row : rows) {
      split.push_back(apart.size());
      apart.push_back(std::move(row));
    }
  }
  // Letters of a row may have made a line of their own beside the strokes (its first letter alone,
  // or the rest of its words): the two are one line again.
  std::vector<bool> gone(apart.size(), false);
  for (size_t i : split) {
    const std::optional<double> pitch = pitches.pitchFor(apart[i]);
    for (size_t j = 0; j < apart.size() && pitch; ++j) {
      const QRect &row = apart[i].box, &next = apart[j].box;
      const int gap = std::max(next.left() - row.right(), row.left() - next.right()) - 1;
      const int overlap = std::min(row.bottom(), next.bottom()) - std::max(row.top(), next.top()) + 1;
      if (j == i || gone[j] || gap < 0 || gap > *pitch || overlap * 2 < std::min(row.height(), next.height())) continue;
      for (const QRect& part : apart[j].parts) apart[i].add(part);
      gone[j] = true;
    }
  }
  std::vector<TextLine> joined;
  for (size_t i = 0; i < apart.size(); ++i) {
    if (!gone[i]) joined.push_back(std::move(apart[i]));
  }
  return joined;
}

void takeDrawnBranches(const Pixels& px, std::vector<TextLine>& lines) {
  if (!CorrectionRules::on(CorrectionRule::DrawnBranches)) return;
  const ScreenPitches pitches(lines);
  if (pitches.empty()) return;
  std::vector<TextLine> read;
  std::vector<QRect> branches;
  for (TextLine& line : lines) {
    const std::optional<Branch> branch =
        line.bullet.isNull() && line.branch.isEmpty() ? branchBefore(px, line, pitches) : std::nullopt;
    if (branch) {
      branches.push_back(branch->box);
      read.push_back(withBranch(line, *branch));
    } else {
      read.push_back(std::move(line));
    }
  }
  // A piece of a branch found as a line of its own (a trunk's stroke) goes with it.
  lines.clear();
  for (TextLine& line : read) {
    const bool piece = line.branch.isEmpty() && std::any_of(branches.begin(), branches.end(), [&](const QRect& b) { return b.contains(line.box); });
    if (!piece) lines.push_back(std::move(line));
  }
}

}  // namespace vm::screentext
