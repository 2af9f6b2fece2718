// The shared instance: built by the factory the application set, or set outright by a test.
#include "platform/WindowWatcher.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<WindowWatcher>& windowWatcherSlot() {
  static SharedSlot<WindowWatcher> instance;
  return instance;
}
}  // namespace

std::shared_ptr<WindowWatcher> WindowWatcher::shared() { return windowWatcherSlot().get(); }
void WindowWatcher::setShared(std::shared_ptr<WindowWatcher> watcher) { windowWatcherSlot().set(std::move(watcher)); }
void WindowWatcher::setFactory(std::function<std::shared_ptr<WindowWatcher>()> factory) {
  windowWatcherSlot().setFactory(std::move(factory));
}

}  // namespace vm
