#pragma once
// A replaceable process-wide instance: built on first use by the factory the application set (the
// real backend), or set outright (a fake in tests).
#include <functional>
#include <memory>
#include <mutex>

namespace vm {

template <typename T>
class SharedSlot {
 public:
  using Factory = std::function<std::shared_ptr<T>()>;
  SharedSlot() = default;
  explicit SharedSlot(Factory factory) : factory_(std::move(factory)) {}

  std::shared_ptr<T> get() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!value_ && factory_) value_ = factory_();
    return value_;
  }
  void setFactory(Factory factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    factory_ = std::move(factory);
  }
  void set(std::shared_ptr<T> value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
  }

 private:
  std::mutex mutex_;
  Factory factory_;
  std::shared_ptr<T> value_;
};

}  // namespace vm
