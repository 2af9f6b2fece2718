/*
 * Hands out a stored time that changes only through set() and advanceMs(); the mutex lets one
 * thread move it while others read.
 */
#pragma once
// A clock that stands still until a test moves it.
#include <mutex>

#include "platform/Clock.h"

namespace vm {

class FakeClock : public Clock {
 public:
  explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589)))
      : now_(std::move(start)) {}
  QDateTime now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void set(const QDateTime& t) {
    std::lock_guard lock(mutex_);
    now_ = t;
  }
  // Negative values move the clock back. From the default start, 500 ms turns 09:26:53.589 into
  // 09:26:54.089.
  void advanceMs(qint64 ms) {
    std::lock_guard lock(mutex_);
    now_ = now_.addMSecs(ms);
  }
  static std::shared_ptr<FakeClock> install() {
    auto c = std::make_shared<FakeClock>();
    Clock::setShared(c);
    return c;
  }

 private:
  mutable std::mutex mutex_;
  QDateTime now_;
};

}  // namespace vm
