#include "screentext/RuleLines.h"

#include "screentext/ScreenPixels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vm::screentext {
namespace {

// A pixel darker than this is ink (the line is dark text on white).
constexpr int kDarkInk = 128;

}  // namespace

std::optional<QString> ruleLineText(const QImage& line, int pitch) {
  if (line.isNull() || line.format() != QImage::Format_Grayscale8 || pitch < 4) return std::nullopt;
  const GreyPixels grey(line);
  const int w = grey.width(), h = grey.height();
  auto ink = [&](int x, int y) { return grey.at(x, y) < kDarkInk; };
  // The flat stroke's band: the rows holding most of the ink, a few pixels thick at most.
  std::vector<int> rows(size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) rows[size_t(y)] += ink(x, y);
  }
  const int most = *std::max_element(rows.begin(), rows.end());
  if (most < 3 * pitch) return std::nullopt;
  int top = 0, bottom = h - 1;
  while (rows[size_t(top)] * 2 < most) ++top;
  while (rows[size_t(bottom)] * 2 < most) --bottom;
  if (bottom - top + 1 > std::max(2, pitch / 3)) return std::nullopt;
  for (int y = top; y <= bottom; ++y) {
    if (rows[size_t(y)] * 2 < most) return std::nullopt;  // two strokes ("="), not one
  }
  // Ink off the band belongs to upright strokes crossing it: runs of columns no wider than a cell
  // with ink both above and below the band (a "+" whose arm lies a row off the dashes' is all off it).
  std::vector<int> crossings;  // the middles of the strokes crossing the band
  int bandLeft = w, bandRight = -1;
  for (int x = 0, runStart = -1; x <= w; ++x) {
    bool above = false, below = false;
    if (x < w) {
      for (int y = 0; y < top; ++y) above = above || ink(x, y);
      for (int y = bottom + 1; y < h; ++y) below = below || ink(x, y);
      for (int y = top; y <= bottom; ++y) {
        if (ink(x, y)) bandLeft = std::min(bandLeft, x), bandRight = std::max(bandRight, x);
      }
    }
    const bool off = above || below;
    if (off && runStart < 0) runStart = x;
    if (!off && runStart >= 0) {
      // Upright: ink above and below the band, and a row or more off it (past an arm drawn beside
      // the band) never wider than a stroke, as a letter's bowl or arm is.
      bool up = false, down = false, narrow = true;
      for (int y = 0; y < h; ++y) {
        int across = 0;
        for (int c = runStart; c < x; ++c) across += ink(c, y);
        up = up || (y < top && across > 0);
        down = down || (y > bottom && across > 0);
        narrow = narrow && (y >= top - 1 && y <= bottom + 1 ? true : across <= std::max(2, pitch / 4));
      }
      if (!up || !down || !narrow || x - runStart > pitch) return std::nullopt;
      crossings.push_back((runStart + x - 1) / 2);
      runStart = -1;
    }
  }
  if (bandRight < 0) return std::nullopt;
  // Cells from the first stroke's: a dash leaves about as much ground on either side of it.
  const int cells = int(std::lround(double(bandRight - bandLeft + 1) / pitch));
  if (cells < 3) return std::nullopt;
  const double origin = (bandLeft + bandRight + 1) / 2.0 - cells * pitch / 2.0;
  QString text;
  for (int c = 0; c < cells; ++c) {
    const double left = origin + c * pitch;
    bool crossed = false, stroke = false;
    for (const int x : crossings) crossed = crossed || (x >= left && x < left + pitch);
    for (int x = int(std::ceil(left + 0.3 * pitch)); x <= int(std::floor(left + 0.7 * pitch)) && !stroke; ++x) {
      if (x < 0 || x >= w) continue;
      for (int y = top; y <= bottom; ++y) stroke = stroke || ink(x, y);
    }
    text += crossed ? QLatin1Char('+') : stroke ? QLatin1Char('-') : QLatin1Char(' ');
  }
  text = text.trimmed();
  // A rule is dashes mostly: the pluses stand where columns meet.
  if (text.count(QLatin1Char('+')) * 2 > text.count(QLatin1Char('-'))) return std::nullopt;
  if (!text.startsWith(QLatin1Char('-')) && !text.startsWith(QLatin1Char('+'))) return std::nullopt;
  return text;
}

}  // namespace vm::screentext
