#pragma once
// A replaceable process-wide instance: built on first use by the factory the application set (the
// real backend), or set outright (a fake in tests). Set to null, it is none: the factory is not
// asked again until a factory is set anew.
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
    if (!value_ && !setOutright_ && factory_) value_ = factory_();
    return value_;
  }
  // The next use builds a new instance with `factory`.
  void setFactory(Factory factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    factory_ = std::move(factory);
    value_ = nullptr;
    setOutright_ = false;
  }
  void set(std::shared_ptr<T> value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
    setOutright_ = true;
  }

 private:
  std::mutex mutex_;
  Factory factory_;
  std::shared_ptr<T> value_;
  bool setOutright_ = false;
};

}  // namespace vm
