#pragma once
// A text line as found on the image: the boxes of its glyphs (or glyphs that touch).
#include <QRect>
#include <QString>

#include <algorithm>
#include <vector>

namespace vm::screentext {

// A thin upright stroke: a widget's side, a separator, or a narrow letter (l, I, 1, |).
inline bool isBar(const QRect& part) {
  return part.width() <= 6 && part.height() >= 8 && part.height() >= 3 * part.width();
}

// A line: the box around its parts, and whether each of them is a thin upright stroke.
struct TextLine {
  QRect box;
  std::vector<QRect> parts;
  bool onlyBars = true;
  // The ink of a list bullet taken out before the line's first word (null when there is none): read
  // from the pixels, not by the recognizer.
  QRect bullet;
  // The box-drawing signs of a tree's branch before its first word ("│   ├── "), taken out of its
  // parts and read from the pixels (DrawnBranches), and their box; empty when there are none.
  QString branch;
  QRect branchBox;
  // Whether the line continues the row of the line before it in reading order (the next cell of a
  // table's row): read on its own, its text joins that line's.
  bool continuesRow = false;
  // Whether, continuing its row, it follows the line before with no space between: the letters on
  // either side of a filled box's edge stand in neighbouring cells ("total" on a search match's box
  // inside "printf("total=").
  bool joinsRowTight = false;
  // Whether it stands on the row of the line before it, on one ground with it, but too far from it
  // (or in letters of another height or baseline) for that to make them one: it continues the row
  // when the two are read in one grid of character cells (a terminal's row: a man page's header).
  bool farOnRow = false;
  // Upright bars standing alone before it, in its rows: between it and the line before on its row,
  // or a few cells before its start. Each is a "|" where the reading finds it in the middle of a
  // cell of the line's grid (a diffstat's "notes.txt    | 2 ++", a wrapped command's "| head").
  std::vector<QRect> barsBefore;
  // A line number cut from its line where it stands on a gutter: a line of its own, not a table's
  // first cell.
  bool gutterNumber = false;
  // Cells in reverse video among its letters (a block cursor on one): each read on its own colour.
  std::vector<QRect> reversedCells;
  // The rows below the lowest letter that only flat marks drawn apart from the letters reach
  // (underscores a few rows under the baseline): not part of the letters' size.
  int belowLetters() const {
    int bottom = box.top() - 1;
    for (const QRect& p : parts) {
      if (p.height() * 2 > p.width()) bottom = std::max(bottom, p.bottom());
    }
    if (bottom < box.top()) return 0;
    for (const QRect& p : parts) {
      if (p.bottom() > bottom && p.top() <= bottom) return 0;
    }
    return box.bottom() - bottom;
  }
  void add(const QRect& part) {
    box |= part;
    parts.push_back(part);
    onlyBars = onlyBars && isBar(part);
  }
};

// `lines` with each line cut into pieces from the left, before each part for which
// `cutBefore(line, piece, part)` holds (`piece` the parts taken since the last cut, never empty).
template <typename CutBefore>
std::vector<TextLine> cutLines(std::vector<TextLine> lines, CutBefore cutBefore) {
  std::vector<TextLine> cut;
  for (const TextLine& line : lines) {
    std::vector<QRect> parts = line.parts;
    std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    TextLine piece;
    for (const QRect& part : parts) {
      if (!piece.parts.empty() && cutBefore(line, piece, part)) {
        cut.push_back(std::move(piece));
        piece = TextLine();
      }
      piece.add(part);
    }
    if (!piece.parts.empty()) cut.push_back(std::move(piece));
  }
  return cut;
}

// The rows two boxes share (none or fewer when they lie one above the other).
inline int verticalOverlap(const QRect& a, const QRect& b) {
  return std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
}

}  // namespace vm::screentext
