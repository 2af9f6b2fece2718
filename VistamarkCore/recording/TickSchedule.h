#pragma once
// The capture loop's clock: ticks fall on fixed deadlines (start + n × tick), so the time a
// capture takes does not stretch the gap to the next one. A tick that runs late is still taken
// and the next deadline stays where it was, so the loop catches up: on a busy machine a tick
// often begins most of a period late, and giving up the next one would lose a frame each time.
// But no capture comes less than a quarter tick after the one before: a deadline that close is
// given up and counted, so that a loop that fell behind never takes near-identical pictures a
// millisecond apart.
#include <chrono>
#include <cstdint>

namespace vm {

class TickSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // Deadlines every `tick` from `now` + `tick` on.
  void restart(Clock::time_point now, Clock::duration tick) {
    tick_ = std::max<Clock::duration>(tick, std::chrono::milliseconds(1));
    next_ = now + tick_;
  }
  // Called after a tick whose capture began at `capturedAt`: moves to the next deadline at
  // least a quarter tick later.
  void advance(Clock::time_point capturedAt) {
    next_ += tick_;
    const Clock::time_point earliest = capturedAt + tick_ / 4;
    if (next_ < earliest) {
      const int64_t missed = (earliest - next_ + tick_ - Clock::duration(1)) / tick_;
      next_ += tick_ * missed;
      skipped_ += missed;
    }
  }
  Clock::time_point next() const { return next_; }
  // Deadlines given up since resetSkipped().
  int64_t skipped() const { return skipped_; }
  void resetSkipped() { skipped_ = 0; }

 private:
  Clock::duration tick_ = std::chrono::milliseconds(1000);
  Clock::time_point next_{};
  int64_t skipped_ = 0;
};

}  // namespace vm
