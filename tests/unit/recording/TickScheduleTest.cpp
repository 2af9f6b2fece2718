#include <gtest/gtest.h>

#include "recording/TickSchedule.h"

using namespace vm;
using std::chrono::milliseconds;

// A 33 ms tick started at 0; each row is one tick whose capture began at `capturedAt`.
TEST(TickSchedule, DeadlinesStayFixedAndNoTwoCapturesComeCloserThanAQuarterTick) {
  struct Step {
    int capturedAt;    // ms after the start
    int nextDeadline;  // ms after the start
    int skipped;       // total so far
  };
  const Step steps[] = {
      {33, 66, 0},    // on time
      {80, 99, 0},    // late by 14 ms: the next deadline stays at 99
      {99, 132, 0},   // on time again
      {160, 198, 1},  // late by 28 ms: 165 would come 5 ms after it, so it is given up and counted
      {218, 231, 1},  // late by 20 ms, most of a tick: 231 comes 13 ms after it and is taken
      {300, 330, 3},  // 264 and 297 went by or come too soon: skipped and counted
      {330, 363, 3},
      {396, 429, 4},  // a whole tick behind 363: 396 is given up
  };
  const auto start = TickSchedule::Clock::time_point{} + std::chrono::hours(1);
  TickSchedule schedule;
  schedule.restart(start, milliseconds(33));
  EXPECT_EQ(schedule.next(), start + milliseconds(33));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.capturedAt);
    schedule.advance(start + milliseconds(step.capturedAt));
    EXPECT_EQ(schedule.next(), start + milliseconds(step.nextDeadline));
    EXPECT_EQ(schedule.skipped(), step.skipped);
  }
  // Over a second of captures that each begin up to 24 ms late (as on a busy machine), none is
  // lost and none is stretched.
  schedule.restart(start, milliseconds(33));
  schedule.resetSkipped();
  for (int tick = 1; tick <= 30; ++tick) {
    ASSERT_EQ(schedule.next(), start + milliseconds(33 * tick));
    schedule.advance(schedule.next() + milliseconds(tick % 25));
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
