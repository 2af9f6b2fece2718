#pragma once
// Activations on demand: activate(pid) calls every handler at once, on the calling thread.
#include <map>

#include "platform/ActivationMonitor.h"

namespace vm {

class FakeActivationMonitor : public ActivationMonitor {
 public:
  static std::shared_ptr<FakeActivationMonitor> install() {
    auto monitor = std::make_shared<FakeActivationMonitor>();
    ActivationMonitor::setShared(monitor);
    return monitor;
  }

  int subscribe(Handler handler) override {
    handlers_[nextId_] = std::move(handler);
    return nextId_++;
  }
  void unsubscribe(int id) override { handlers_.erase(id); }

  void activate(int32_t pid) {
    auto handlers = handlers_;  // a handler may unsubscribe
    for (auto& [id, handler] : handlers) handler(pid);
  }
  size_t subscriberCount() const { return handlers_.size(); }

 private:
  std::map<int, Handler> handlers_;
  int nextId_ = 1;
};

}  // namespace vm
