/*
 * Sorts durations into one-millisecond buckets and answers counts and percentiles by walking them,
 * so the samples themselves are not kept.
 */
#include "recording/DurationHistogram.h"

#include <algorithm>
#include <cmath>

namespace vm {

void DurationHistogram::add(std::chrono::steady_clock::duration duration) {
  const int64_t us = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
  // Bucket n holds what took more than n-1 and at most n milliseconds (0 holds exactly 0).
  const int64_t bucket = std::min<int64_t>((us + 999) / 1000, kBuckets - 1);
  ++buckets_[size_t(bucket)];
  ++count_;
  maxUs_ = std::max(maxUs_, us);
}

int64_t DurationHistogram::countOver(std::chrono::milliseconds limit) const {
  int64_t over = 0;
  // A sample of exactly the limit lies in the bucket of that number, so counting starts one above
  // it.
  for (int64_t ms = std::max<int64_t>(limit.count() + 1, 0); ms < kBuckets; ++ms) over += buckets_[size_t(ms)];
  return over;
}

int64_t DurationHistogram::percentileMs(double fraction) const {
  if (count_ == 0) return 0;
  // Position of the wanted sample, counted from 1: 0.95 of 10 samples is 9.5, so the 10th.
  const int64_t rank = std::max<int64_t>(1, int64_t(std::ceil(std::clamp(fraction, 0.0, 1.0) * double(count_))));
  int64_t seen = 0;
  for (int64_t ms = 0; ms < kBuckets; ++ms) {
    seen += buckets_[size_t(ms)];
    // The last bucket has no upper edge, so the longest sample stands in.
    if (seen >= rank) return ms == kBuckets - 1 ? int64_t(std::ceil(maxMs())) : ms;
  }
  return int64_t(std::ceil(maxMs()));
}

QString DurationHistogram::summary() const {
  return QStringLiteral("median %1 ms, 95th %2 ms, max %3 ms")
      .arg(percentileMs(0.5))
      .arg(percentileMs(0.95))
      .arg(maxMs(), 0, 'f', 1);
}

}  // namespace vm
