#include <gtest/gtest.h>

#include "recording/TickSchedule.h"

using namespace vm;
using std::chrono::milliseconds;

// A 33 ms tick started at 0; each row is one tick that ran and finished at `finishedAt`.
TEST(TickSchedule, DeadlinesStayFixedAndOnlyWholeMissedTicksAreSkipped) {
  struct Step {
    int finishedAt;    // ms after the start
    int nextDeadline;  // ms after the start
    int skipped;       // total so far
  };
  const Step steps[] = {
      {43, 66, 0},    // a 10 ms capture does not push the next tick out to 76
      {90, 99, 0},    // late by 24 ms: still taken, the schedule catches up
      {100, 132, 0},  // on time again
      {170, 165, 0},  // the next deadline has already passed, by less than a tick: run it now
      {300, 297, 3},  // 198, 231 and 264 went by unused: skipped and counted; 297 is kept
      {331, 330, 3},
      {396, 396, 4},  // exactly one whole tick behind 363: given up
  };
  const auto start = TickSchedule::Clock::time_point{} + std::chrono::hours(1);
  TickSchedule schedule;
  schedule.restart(start, milliseconds(33));
  EXPECT_EQ(schedule.next(), start + milliseconds(33));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.finishedAt);
    schedule.advance(start + milliseconds(step.finishedAt));
    EXPECT_EQ(schedule.next(), start + milliseconds(step.nextDeadline));
    EXPECT_EQ(schedule.skipped(), step.skipped);
  }
  // Over a second of ticks that each take 20 ms, none is lost and none is stretched.
  schedule.restart(start, milliseconds(33));
  schedule.resetSkipped();
  for (int tick = 1; tick <= 30; ++tick) {
    ASSERT_EQ(schedule.next(), start + milliseconds(33 * tick));
    schedule.advance(schedule.next() + milliseconds(20));
  }
  EXPECT_EQ(schedule.skipped(), 0);
}

TEST(TickSchedule, ARestartCountsFromItsOwnMoment) {
  const auto start = TickSchedule::Clock::time_point{} + std::chrono::hours(1);
  TickSchedule schedule;
  schedule.restart(start, milliseconds(100));
  schedule.advance(start + milliseconds(100));
  // A resume ten seconds later: the next tick is one tick after it, and the pause is no "lateness".
  schedule.restart(start + std::chrono::seconds(10), milliseconds(100));
  EXPECT_EQ(schedule.next(), start + milliseconds(10100));
  schedule.advance(start + milliseconds(10105));
  EXPECT_EQ(schedule.next(), start + milliseconds(10200));
  EXPECT_EQ(schedule.skipped(), 0);
  // A tick of 0 would spin: it is taken as 1 ms.
  schedule.restart(start, milliseconds(0));
  EXPECT_EQ(schedule.next(), start + milliseconds(1));
}
