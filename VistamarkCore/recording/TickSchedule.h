#pragma once
// The capture loop's clock: ticks fall on fixed deadlines (start + n × tick), so the time a
// capture takes does not stretch the gap to the next one. A tick that runs late is still taken
// and the deadlines stay where they were, so the loop catches up after a stall (a busy machine
// often holds a thread back for a tenth of a second): every frame a recording should have is
// taken. No capture comes less than a quarter tick after the one before, though, so the frames
// taken to catch up are never near-identical pictures a millisecond apart, and each keeps its
// own capture time. Deadlines more than a second behind are given up and counted: after a long
// stall the loop goes on from the present rather than filling a second with catch-up frames.
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace vm {

class TickSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // How far behind the loop still catches up.
  static constexpr Clock::duration kCatchUpWithin = std::chrono::seconds(1);

  // Deadlines every `tick` from `now` + `tick` on.
  void restart(Clock::time_point now, Clock::duration tick) {
    tick_ = std::max<Clock::duration>(tick, std::chrono::milliseconds(1));
    deadline_ = now + tick_;
    earliest_ = now;
  }
  // Called after a tick whose capture began at `capturedAt`: moves to the next deadline, giving
  // up those too far behind.
  void advance(Clock::time_point capturedAt) {
    deadline_ += tick_;
    earliest_ = capturedAt + tick_ / 4;
    const Clock::time_point oldest = capturedAt - std::max<Clock::duration>(kCatchUpWithin, tick_);
    if (deadline_ < oldest) {
      const int64_t missed = (oldest - deadline_ + tick_ - Clock::duration(1)) / tick_;
      deadline_ += tick_ * missed;
      skipped_ += missed;
    }
  }
  // When the next capture is due: its deadline, or a quarter tick after the last capture when
  // the loop is catching up.
  Clock::time_point next() const { return std::max(deadline_, earliest_); }
  // The next tick's own deadline (how late a capture is, is measured from it).
  Clock::time_point deadline() const { return deadline_; }
  // Deadlines given up since resetSkipped().
  int64_t skipped() const { return skipped_; }
  void resetSkipped() { skipped_ = 0; }

 private:
  Clock::duration tick_ = std::chrono::milliseconds(1000);
  Clock::time_point deadline_{};
  Clock::time_point earliest_{};
  int64_t skipped_ = 0;
};

}  // namespace vm
