/*
 * Gives code the time through a shared Clock that setShared() can swap; SystemClock reads the
 * machine's current local date and time.
 */
#pragma once
// Wall clock, replaceable in tests.
#include <QDateTime>

#include <memory>

namespace vm {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;

  static std::shared_ptr<Clock> shared();
  static void setShared(std::shared_ptr<Clock> clock);
};

class SystemClock : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};

}  // namespace vm
