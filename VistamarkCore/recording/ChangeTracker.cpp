/*
 * Sorts each analysis into keyframe or minor change by way of per-cell streaks. analyse() first
 * updates the streaks, then judges by them, and counts minor changes until
 * takePendingMinorChanges() collects them.
 */
#include "recording/ChangeTracker.h"

#include <set>

namespace vm {
namespace {

QString cellKey(const RegionDiff& cell) { return QStringLiteral("%1,%2").arg(cell.col).arg(cell.row); }

}  // namespace

ChangeTracker::Decision ChangeTracker::analyse(const std::vector<RegionDiff>& cells) {
  Decision decision;
  decision.cellCount = int64_t(cells.size());
  double sum = 0;
  for (const RegionDiff& cell : cells) sum += cell.diffPercent;
  decision.averageDiff = cells.empty() ? 0 : sum / double(cells.size());

  std::set<QString> changedKeys;
  for (const RegionDiff& cell : cells) {
    const QString key = cellKey(cell);
    changedKeys.insert(key);
    activeCellHistory_[key] += 1;
  }
  // A cell that skips one analysis starts over, so only back-to-back changes build a streak.
  for (auto& [key, streak] : activeCellHistory_) {
    if (!changedKeys.count(key)) streak = 0;
  }

  decision.major = decision.averageDiff > kMajorAverage || decision.cellCount > kMajorCellCount;
  bool allContinuing = !cells.empty();
  for (const RegionDiff& cell : cells) {
    // The streak already includes this analysis: 1 means newly active, and one such cell is enough
    // for a keyframe.
    if (activeCellHistory_[cellKey(cell)] < 2) allContinuing = false;
  }
  if (!decision.major && allContinuing) {
    pendingMinorChanges_ += 1;
    return decision;
  }
  decision.keyframe = true;
  return decision;
}

int64_t ChangeTracker::takePendingMinorChanges() {
  const int64_t pending = pendingMinorChanges_;
  pendingMinorChanges_ = 0;
  return pending;
}

void ChangeTracker::reset() {
  activeCellHistory_.clear();
  pendingMinorChanges_ = 0;
}

}  // namespace vm
