#pragma once
// A replaceable process-wide instance: the real backend by default, a fake in tests.
#include <functional>
#include <memory>
#include <mutex>

namespace vm {

template <typename T>
class SharedSlot {
 public:
  using Factory = std::function<std::shared_ptr<T>()>;
  explicit SharedSlot(Factory factory) : factory_(std::move(factory)) {}

  std::shared_ptr<T> get() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!value_) value_ = factory_();
    return value_;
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
