// The shared instance: set by the application or a test; none means there is nothing to do.
#include "platform/NativeWindowControl.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<NativeWindowControl>& slot() {
  static SharedSlot<NativeWindowControl> instance([] { return nullptr; });
  return instance;
}
}  // namespace

std::shared_ptr<NativeWindowControl> NativeWindowControl::shared() { return slot().get(); }
void NativeWindowControl::setShared(std::shared_ptr<NativeWindowControl> control) {
  slot().set(std::move(control));
}

}  // namespace vm
