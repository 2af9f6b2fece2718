#include "screentext/CellGrid.h"

#include <algorithm>
#include <cmath>

namespace vm::screentext {
namespace {
// The pitch, between two fifths and four fifths of `lh`, that every distance between neighbouring
// `centres` is nearest to a multiple of, each within a pixel and a bit: the cells of a line whose
// glyphs mostly touch (antialiased at 12 px), so that the few that stand alone are cells apart.
// Nothing when fewer than five centres tell (a few letters of a proportional font fit some pitch
// by chance), or no pitch fits.
std::optional<double> commonPitch(const std::vector<double>& centres, int lh) {
  if (centres.size() < 5) return std::nullopt;
  std::optional<double> best;
  double leastOff = 0;
  for (double pitch = 0.8 * lh; pitch >= std::max(3.0, 0.4 * lh); pitch -= 0.05) {
    const double slack = std::max(1.0, pitch / 5);
    double off = 0;  // the distances' mean distance from a multiple of the pitch
    bool fits = true;
    for (size_t i = 1; i < centres.size() && fits; ++i) {
      const double d = centres[i] - centres[i - 1];
      const double miss = std::abs(d - std::round(d / pitch) * pitch);
      fits = miss <= slack;
      off += miss / double(centres.size() - 1);
    }
    if (fits && (!best || off < leastOff)) best = pitch, leastOff = off;
  }
  return best;
}

}  // namespace

bool CellGrid::centres(double centre) const {
  const double slack = std::max(1.0, pitch / 5);
  const double cells = (centre - origin) / pitch;
  return std::abs(cells - std::round(cells)) * pitch <= slack;
}

bool CellGrid::holds(const std::vector<double>& centres) const {
  const auto on = std::count_if(centres.begin(), centres.end(), [&](double c) { return this->centres(c); });
  return !centres.empty() && on * 100 >= qsizetype(centres.size()) * 85;
}

std::vector<double> glyphCentres(const TextLine& line, int lh) {
  std::vector<double> centres;
  for (const QRect& p : line.parts) {
    // A part is a pixel wider than its ink (see edgeGroups).
    if (p.height() * 3 >= line.box.height() && (p.width() - 1) * 4 <= lh * 3) centres.push_back(p.left() + (p.width() - 1) / 2.0);
  }
  std::sort(centres.begin(), centres.end());
  return centres;
}

std::optional<CellGrid> touchingCellGridOf(const TextLine& line, int lh) {
  const std::vector<double> centres = glyphCentres(line, lh);
  std::vector<double> steps;
  for (size_t i = 1; i < centres.size(); ++i) {
    const double d = centres[i] - centres[i - 1];
    if (d > 0 && d <= lh) steps.push_back(d);
  }
  if (centres.size() < 4) return std::nullopt;
  CellGrid grid{centres.front(), 0};
  if (steps.size() >= 3) {
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    grid.pitch = steps[steps.size() / 2];
  } else if (auto pitch = commonPitch(centres, lh)) {
    grid.pitch = *pitch;
  }
  if (grid.pitch < 3) return std::nullopt;
  // The pitch refined over the whole line: a cell's width is seldom a whole number of pixels.
  const double cells = std::round((centres.back() - grid.origin) / grid.pitch);
  if (cells >= 1) grid.pitch = (centres.back() - grid.origin) / cells;
  if (!grid.holds(centres)) return std::nullopt;
  return grid;
}

std::optional<CellGrid> cellGridOf(const TextLine& line, int lh) {
  const std::optional<CellGrid> grid = touchingCellGridOf(line, lh);
  if (!grid) return std::nullopt;
  // A fixed-pitch font keeps each glyph in its cell (antialiasing may spill a pixel over), and two
  // glyphs that touch span about two cells: a letter's ink wider than a cell by more but short of
  // one and a half (a proportional font's "H" or "m" among narrow letters) fits no grid.
  for (const QRect& p : line.parts) {
    const double ink = p.width() - 1;  // a part is a pixel wider than its ink (see edgeGroups)
    if (p.height() * 3 >= line.box.height() && ink > grid->pitch + 1 && ink < 1.5 * grid->pitch) return std::nullopt;
  }
  return grid;
}

std::optional<CellGrid> sharedCells(const TextLine& a, const TextLine& b) {
  const int lh = std::max(a.box.height(), b.box.height());
  std::vector<double> both = glyphCentres(a, lh);
  const std::vector<double> right = glyphCentres(b, lh);
  both.insert(both.end(), right.begin(), right.end());
  // Each side shows its cells, by glyphs or flat signs (hyphens) in their middle, or glyphs that
  // touch spanning whole cells (a part of two glyphs centred between two cells): a word of a
  // proportional font whose letters all touch shows none, and anything fits the grid of the other.
  auto showsCells = [&](const TextLine& line, const CellGrid& grid) {
    std::vector<double> centres;
    for (const QRect& p : line.parts) {
      const double centre = p.left() + (p.width() - 1) / 2.0;
      const bool oneCell = (p.width() - 1) * 4 <= lh * 3;
      if (oneCell && (p.height() * 3 >= line.box.height() || p.width() >= 2 * p.height())) {
        centres.push_back(centre);
      } else if (!oneCell && p.height() * 3 >= line.box.height()) {
        const double cells = std::max(1.0, std::round((p.width() - 1) / grid.pitch));
        centres.push_back(centre - (cells - 1) / 2 * grid.pitch);  // its first cell's middle
      }
    }
    return centres.size() >= std::min<size_t>(2, line.parts.size()) && grid.holds(centres);
  };
  for (const TextLine* line : {&a, &b}) {
    if (auto grid = cellGridOf(*line, lh); grid && grid->holds(both) && showsCells(a, *grid) && showsCells(b, *grid)) {
      return grid;
    }
  }
  return std::nullopt;
}

}  // namespace vm::screentext
