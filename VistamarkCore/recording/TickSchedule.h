#pragma once
// The capture loop's clock: ticks fall on fixed deadlines (start + n × tick), so the time a
// capture takes does not stretch the gap to the next one. A tick that runs late is still taken
// (the next deadline stays where it was, so the loop catches up); only when a whole tick has
// gone by unused is that deadline skipped, and counted.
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
  // Called when a tick has run at `now`: moves to the next deadline still worth keeping.
  void advance(Clock::time_point now) {
    next_ += tick_;
    // `next_` already past by a whole tick: those deadlines can no longer be met.
    if (now >= next_ + tick_) {
      const int64_t missed = (now - next_) / tick_;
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
