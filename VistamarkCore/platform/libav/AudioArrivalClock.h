#pragma once
// Places the buffers of a sound source on the host clock by when they arrive. A buffer's last
// sample was captured by the time the buffer arrives, so "arrival less the samples counted so
// far" bounds when the stream's first sample was captured; the lowest bound over the last second
// is the stream's clock (a reader that was held up reads late, never early), moved on by the
// samples counted since. A source that loses samples or stalls moves its later buffers later.
//
// The server's own timestamps are not used: for a source that hands over seconds at once they
// are counted from the samples and drift from the host clock by whatever the source loses.
#include <cstdint>
#include <deque>

namespace vm {

class AudioArrivalClock {
 public:
  static constexpr int64_t kWindowUs = 1000000;

  // The host time (µs) of the first sample of a buffer of `frames` samples at `rate` a second,
  // which arrived at `arrivalUs`.
  int64_t place(int64_t arrivalUs, int64_t frames, int rate) {
    if (rate <= 0 || frames < 0) return arrivalUs;
    if (rate != rate_) {
      recent_.clear();
      counted_ = 0;
      rate_ = rate;
    }
    const int64_t offset = arrivalUs - usOf(counted_ + frames);
    while (!recent_.empty() && recent_.front().arrivalUs < arrivalUs - kWindowUs) recent_.pop_front();
    // Kept in increasing order of offset from the front: the front is the window's lowest.
    while (!recent_.empty() && recent_.back().offsetUs >= offset) recent_.pop_back();
    recent_.push_back({arrivalUs, offset});
    const int64_t first = recent_.front().offsetUs + usOf(counted_);
    counted_ += frames;
    return first;
  }

 private:
  struct Seen {
    int64_t arrivalUs;
    int64_t offsetUs;
  };
  int64_t usOf(int64_t frames) const { return frames * 1000000 / rate_; }

  std::deque<Seen> recent_;
  int64_t counted_ = 0;
  int rate_ = 0;
};

}  // namespace vm
