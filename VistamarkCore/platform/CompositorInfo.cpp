// The shared instance: built by the factory the application set, or set outright by a test.
#include "platform/CompositorInfo.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<CompositorInfo>& compositorInfoSlot() {
  static SharedSlot<CompositorInfo> instance;
  return instance;
}
}  // namespace

std::shared_ptr<CompositorInfo> CompositorInfo::shared() { return compositorInfoSlot().get(); }
void CompositorInfo::setShared(std::shared_ptr<CompositorInfo> compositorInfo) { compositorInfoSlot().set(std::move(compositorInfo)); }

void CompositorInfo::setFactory(std::function<std::shared_ptr<CompositorInfo>()> factory) {
  compositorInfoSlot().setFactory(std::move(factory));
}

}  // namespace vm
