/*
 * Turns changed grid cells into an English sentence. describe() picks one of three wordings by
 * severity, and the two that name a place get it from area(), which counts cells per band and
 * keeps at most two words.
 */
#include "recording/ChangeDescription.h"

#include <QStringList>

#include "recording/DecimalText.h"
#include "recording/FrameComparison.h"

namespace vm {
namespace {

// Rounded to the nearest whole number, as printf's "%.0f" does.
QString whole(double value) { return decimalText(value, 0); }

}  // namespace

QString ChangeDescription::area(const std::vector<RegionDiff>& cells) {
  int64_t top = 0, middle = 0, bottom = 0, left = 0, center = 0, right = 0;
  // Rows 0-1, 2-3 and 4-5 are top, middle and bottom; columns 0-1, 2-4 and 5-7 are left, center
  // and right.
  for (const RegionDiff& cell : cells) {
    (cell.row <= 1 ? top : cell.row <= 3 ? middle : bottom) += 1;
    (cell.col <= 1 ? left : cell.col <= 4 ? center : right) += 1;
  }
  QStringList words;
  if (top > middle && top > bottom) words << QStringLiteral("top");
  if (middle != 0 && middle >= top) words << QStringLiteral("middle");
  if (bottom != 0 && bottom > top) words << QStringLiteral("bottom");
  if (left > center && left > right) words << QStringLiteral("left");
  if (center != 0) words << QStringLiteral("center");
  if (right > left) words << QStringLiteral("right");
  // Reached without words by an empty list or by ties: one cell in the top left corner and one in
  // the bottom right give "screen".
  if (words.isEmpty()) return QStringLiteral("screen");
  return words.mid(0, 2).join(QLatin1Char('-'));
}

QString ChangeDescription::describe(const std::vector<RegionDiff>& cells, int64_t cellCount,
                                    double averageDiff, bool isMajor) {
  // Of 48 cells, 24 are exactly 50 % and not enough for the first wording; 25 give 52 %.
  const double share =
      double(cellCount) / double(FrameComparison::kGridCols * FrameComparison::kGridRows) * 100.0;
  if (isMajor && share > 50.0) {
    return QStringLiteral("Major visual update (") + whole(share) + QStringLiteral("% of screen, avg ") +
           whole(averageDiff) +
           QStringLiteral("% diff). Likely: full content refresh or navigation.");
  }
  if (isMajor) {
    return QStringLiteral("Significant change in ") + area(cells) + QStringLiteral(" area (") +
           QString::number(cellCount) + QStringLiteral(" cells, avg ") + whole(averageDiff) +
           QStringLiteral("% diff).");
  }
  return QStringLiteral("New activity in ") + area(cells) + QStringLiteral(" area (") +
         QString::number(cellCount) + QStringLiteral(" cells changed).");
}

}  // namespace vm
