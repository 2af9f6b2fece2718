#include <gtest/gtest.h>

#include "recording/DurationHistogram.h"

using namespace vm;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(DurationHistogram, PercentilesRoundUpToWholeMillisecondsAndKeepTheExactLongest) {
  struct Row {
    const char* name;
    std::vector<microseconds> samples;
    int64_t median, p95;
    double max;
    int64_t over10ms;
  };
  const Row rows[] = {
      {"none", {}, 0, 0, 0.0, 0},
      // 1..100 ms: the 50th and the 95th sample.
      {"one to a hundred", [] {
         std::vector<microseconds> v;
         for (int ms = 1; ms <= 100; ++ms) v.push_back(milliseconds(ms));
         return v;
       }(), 50, 95, 100.0, 90},
      // Less than a millisecond counts as one; nothing at all as zero.
      {"below a millisecond", {microseconds(0), microseconds(0), microseconds(400)}, 0, 1, 0.4, 0},
      // Beyond the last bucket (a second): a percentile there is the longest, rounded up.
      {"past a second", {milliseconds(2), milliseconds(1500), microseconds(3000400)}, 3001, 3001, 3000.4, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DurationHistogram histogram;
    for (microseconds sample : row.samples) histogram.add(sample);
    EXPECT_EQ(histogram.count(), int64_t(row.samples.size()));
    EXPECT_EQ(histogram.percentileMs(0.5), row.median);
    EXPECT_EQ(histogram.percentileMs(0.95), row.p95);
    EXPECT_DOUBLE_EQ(histogram.maxMs(), row.max);
    EXPECT_EQ(histogram.countOver(milliseconds(10)), row.over10ms);
  }
}

TEST(DurationHistogram, NegativeDurationsCountAsNothing) {
  // A tick that began before its deadline (the clock read a hair early) is not late at all.
  DurationHistogram histogram;
  histogram.add(milliseconds(-3));
  EXPECT_EQ(histogram.percentileMs(1.0), 0);
  EXPECT_EQ(histogram.summary(), QStringLiteral("median 0 ms, 95th 0 ms, max 0.0 ms"));
}
