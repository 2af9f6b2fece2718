#pragma once
// Window moves on demand: move(id, bounds) calls the handlers of that window's live watches at
// once. Windows listed as unwatchable get no watch (the callers' fallback then runs).
#include <map>
#include <memory>
#include <set>

#include "platform/WindowWatcher.h"

namespace vm {

class FakeWindowWatcher : public WindowWatcher, public std::enable_shared_from_this<FakeWindowWatcher> {
 public:
  static std::shared_ptr<FakeWindowWatcher> install() {
    auto watcher = std::make_shared<FakeWindowWatcher>();
    WindowWatcher::setShared(watcher);
    return watcher;
  }

  std::unique_ptr<WindowWatch> watch(int64_t windowId, Handler moved) override {
    if (unwatchable.count(windowId)) return nullptr;
    const int id = nextId_++;
    watches_[id] = {windowId, std::move(moved)};
    return std::make_unique<Watch>(weak_from_this(), id);
  }

  void move(int64_t windowId, const QRectF& bounds) {
    auto watches = watches_;  // a handler may end its watch
    for (auto& [id, entry] : watches) {
      if (entry.first == windowId && watches_.count(id)) entry.second(bounds);
    }
  }
  size_t watchCount(int64_t windowId) const {
    size_t count = 0;
    for (const auto& [id, entry] : watches_) count += entry.first == windowId;
    return count;
  }

  std::set<int64_t> unwatchable;

 private:
  class Watch : public WindowWatch {
   public:
    Watch(std::weak_ptr<FakeWindowWatcher> owner, int id) : owner_(std::move(owner)), id_(id) {}
    ~Watch() override {
      if (auto owner = owner_.lock()) owner->watches_.erase(id_);
    }

   private:
    std::weak_ptr<FakeWindowWatcher> owner_;
    int id_;
  };

  std::map<int, std::pair<int64_t, Handler>> watches_;
  int nextId_ = 1;
};

}  // namespace vm
