#pragma once
// Decides what one analysis with changed cells becomes: a keyframe (major, or new activity), or
// one more coalesced minor change when the same small area keeps changing. Keeps each cell's
// streak (analyses in a row in which it changed) and the minor changes not yet reported.
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

#include "recording/RegionDiff.h"

namespace vm {

class ChangeTracker {
 public:
  struct Decision {
    bool keyframe = false;  // false: coalesced into the pending minor changes
    bool major = false;
    int64_t cellCount = 0;
    double averageDiff = 0;
  };

  // More than this many cells, or an average above kMajorAverage, make a change major.
  static constexpr int64_t kMajorCellCount = 11;
  static constexpr double kMajorAverage = 30.0;

  // `cells` is not empty (an analysis without a change leaves every streak as it is).
  Decision analyse(const std::vector<RegionDiff>& cells);
  // The pending minor changes, set back to 0.
  int64_t takePendingMinorChanges();
  int64_t pendingMinorChanges() const { return pendingMinorChanges_; }
  // Forgets streaks and pending changes: a new recording starts from a clean history.
  void reset();
  // Streak per cell, keyed "col,row".
  const std::map<QString, int64_t>& activeCellHistory() const { return activeCellHistory_; }

 private:
  std::map<QString, int64_t> activeCellHistory_;
  int64_t pendingMinorChanges_ = 0;
};

}  // namespace vm
