// The shared instance: built by the factory the application set, or set outright by a test.
#include "platform/NativeWindowControl.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<NativeWindowControl>& nativeWindowControlSlot() {
  static SharedSlot<NativeWindowControl> instance;
  return instance;
}
}  // namespace

std::shared_ptr<NativeWindowControl> NativeWindowControl::shared() { return nativeWindowControlSlot().get(); }
void NativeWindowControl::setShared(std::shared_ptr<NativeWindowControl> control) {
  nativeWindowControlSlot().set(std::move(control));
}

void NativeWindowControl::setFactory(std::function<std::shared_ptr<NativeWindowControl>()> factory) {
  nativeWindowControlSlot().setFactory(std::move(factory));
}

}  // namespace vm
