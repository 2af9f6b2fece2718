#include <gtest/gtest.h>

#include "recording/TickSchedule.h"

#include <algorithm>

using namespace vm;
using std::chrono::milliseconds;

// A 40 ms tick started at 0; each row is one tick whose capture began at `capturedAt`.
TEST(TickSchedule, LateTicksAreTakenAndNoTwoCapturesComeCloserThanAQuarterTick) {
  struct Step {
    int capturedAt;  // ms after the start
    int next;        // when the next capture is due, ms after the start
    int deadline;    // the next tick's own deadline
  };
  const Step steps[] = {
      {40, 80, 80},     // on time
      {100, 120, 120},  // late by 20 ms: the next deadline stays at 120
      {120, 160, 160},  // on time again
      {195, 205, 200},  // late by 35 ms: the tick due at 200 waits until a quarter tick after it
      {205, 240, 240},  // caught up
      {500, 510, 280},  // held up for 260 ms: the ticks it missed follow a quarter tick apart
      {512, 522, 320},
  };
  const auto start = TickSchedule::Clock::time_point{} + std::chrono::hours(1);
  TickSchedule schedule;
  schedule.restart(start, milliseconds(40));
  EXPECT_EQ(schedule.next(), start + milliseconds(40));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.capturedAt);
    schedule.advance(start + milliseconds(step.capturedAt));
    EXPECT_EQ(schedule.next(), start + milliseconds(step.next));
    EXPECT_EQ(schedule.deadline(), start + milliseconds(step.deadline));
    EXPECT_EQ(schedule.skipped(), 0);
  }
}

// A loop whose captures take 2 ms, held up once: after a stall it catches up on every tick it
// missed, a quarter tick apart at the closest; after a stall of more than a second the ticks more
// than a second behind are given up and counted. Either way every tick is taken or counted.
TEST(TickSchedule, AStalledLoopCatchesUpWithinASecondAndCountsWhatItGivesUp) {
  struct Case {
    const char* name;
    int stallMs;
    bool givesUp;
  };
  const Case cases[] = {
      {"a tenth of a second", 100, false},
      {"half a second", 500, false},
      {"two and a half seconds", 2500, true},
  };
  const auto tick = milliseconds(40);
  const auto start = TickSchedule::Clock::time_point{} + std::chrono::hours(1);
  const auto end = start + std::chrono::seconds(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TickSchedule schedule;
    schedule.restart(start, tick);
    auto free = start;
    auto last = start;
    auto closest = std::chrono::steady_clock::duration::max();
    bool stalled = false;
    int captures = 0;
    for (;;) {
      auto began = std::max(schedule.next(), free);
      if (!stalled && began >= start + std::chrono::seconds(1)) {
        began += milliseconds(c.stallMs);
        stalled = true;
      }
      if (began > end) break;
      if (captures > 0) closest = std::min(closest, began - last);
      last = began;
      ++captures;
      schedule.advance(began);
      free = began + milliseconds(2);
    }
    EXPECT_EQ(captures + schedule.skipped(), 150);  // every tick of six seconds
    EXPECT_EQ(schedule.skipped() > 0, c.givesUp) << schedule.skipped();
    EXPECT_GE(closest, tick / 4);
    EXPECT_EQ(schedule.deadline(), start + milliseconds(6040));  // caught up by the end
  }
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
