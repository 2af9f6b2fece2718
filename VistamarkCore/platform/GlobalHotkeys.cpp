// The shared instance: built by the factory the application set, or set outright by a test.
#include "platform/GlobalHotkeys.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<GlobalHotkeys>& globalHotkeysSlot() {
  static SharedSlot<GlobalHotkeys> instance;
  return instance;
}
}  // namespace

std::shared_ptr<GlobalHotkeys> GlobalHotkeys::shared() { return globalHotkeysSlot().get(); }
void GlobalHotkeys::setShared(std::shared_ptr<GlobalHotkeys> hotkeys) {
  globalHotkeysSlot().set(std::move(hotkeys));
}

void GlobalHotkeys::setFactory(std::function<std::shared_ptr<GlobalHotkeys>()> factory) {
  globalHotkeysSlot().setFactory(std::move(factory));
}

}  // namespace vm
