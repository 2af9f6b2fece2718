#pragma once
// How long something took, tick after tick, in a fixed amount of memory: whole milliseconds up
// to a second (longer ones share the last bucket) and the longest seen exactly. Enough to say
// where a recording's time went (its median, its 95th percentile, its worst) for any length.
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>

namespace vm {

class DurationHistogram {
 public:
  void add(std::chrono::steady_clock::duration duration);
  int64_t count() const { return count_; }
  // How many took longer than `limit`.
  int64_t countOver(std::chrono::milliseconds limit) const;
  // The duration `fraction` (0..1) of the samples did not exceed, in whole milliseconds rounded
  // up; 0 without samples.
  int64_t percentileMs(double fraction) const;
  double maxMs() const { return double(maxUs_) / 1000.0; }
  // "median 3 ms, 95th 7 ms, max 12.4 ms".
  QString summary() const;

 private:
  static constexpr int kBuckets = 1001;  // 0 .. 999 ms, and a second or more
  std::array<int64_t, kBuckets> buckets_{};
  int64_t count_ = 0;
  int64_t maxUs_ = 0;
};

}  // namespace vm
