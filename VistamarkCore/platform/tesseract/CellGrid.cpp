/*
 * Finds evenly spaced character cells in a line from its glyphs' centres. The first centre and the
 * median step give a trial grid, kept only if it fits those centres. Two lines share cells when
 * one's grid fits the centres of both together.
 */
#include "platform/tesseract/CellGrid.h"

#include <algorithm>
#include <cmath>

namespace vm::screentext {

bool CellGrid::centres(double centre) const {
  const double slack = std::max(1.0, pitch / 5);
  const double cells = (centre - origin) / pitch;
  // With origin 10 and pitch 8, a centre at 27 is 2.125 cells along: 1 pixel off, within the slack
  // of 1.6.
  return std::abs(cells - std::round(cells)) * pitch <= slack;
}

bool CellGrid::holds(const std::vector<double>& centres) const {
  const auto on = std::count_if(centres.begin(), centres.end(), [&](double c) { return this->centres(c); });
  // Up to six centres must all fit; of seven, one may miss.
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

std::optional<CellGrid> cellGridOf(const TextLine& line, int lh) {
  const std::vector<double> centres = glyphCentres(line, lh);
  std::vector<double> steps;
  for (size_t i = 1; i < centres.size(); ++i) {
    const double d = centres[i] - centres[i - 1];
    if (d > 0 && d <= lh) steps.push_back(d);
  }
  if (steps.size() < 3) return std::nullopt;
  std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
  CellGrid grid{centres.front(), steps[steps.size() / 2]};
  // The slack of at least a pixel either way would cover most of a narrower cell.
  if (grid.pitch < 3) return std::nullopt;
  // The pitch refined over the whole line: a cell's width is seldom a whole number of pixels.
  const double cells = std::round((centres.back() - grid.origin) / grid.pitch);
  // From 10 to 91 at a median of 8 is 10 cells, so 8.1. Zero cells would divide by zero.
  if (cells >= 1) grid.pitch = (centres.back() - grid.origin) / cells;
  if (!grid.holds(centres)) return std::nullopt;
  return grid;
}

std::optional<CellGrid> sharedCells(const TextLine& a, const TextLine& b) {
  const int lh = std::max(a.box.height(), b.box.height());
  std::vector<double> both = glyphCentres(a, lh);
  const std::vector<double> right = glyphCentres(b, lh);
  both.insert(both.end(), right.begin(), right.end());
  for (const TextLine* line : {&a, &b}) {
    // A line too short for its own grid can still match the other's.
    if (auto grid = cellGridOf(*line, lh); grid && grid->holds(both)) return grid;
  }
  return std::nullopt;
}

}  // namespace vm::screentext
