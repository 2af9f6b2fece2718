// The shared instance: the real backend by default, a fake in tests.
#include "platform/CompositorInfo.h"

#include "platform/SharedSlot.h"
#include "platform/x11/X11CompositorInfo.h"

namespace vm {
namespace {
SharedSlot<CompositorInfo>& slot() {
  static SharedSlot<CompositorInfo> instance([] { return std::make_shared<X11CompositorInfo>(); });
  return instance;
}
}  // namespace

std::shared_ptr<CompositorInfo> CompositorInfo::shared() { return slot().get(); }
void CompositorInfo::setShared(std::shared_ptr<CompositorInfo> compositorInfo) { slot().set(std::move(compositorInfo)); }

}  // namespace vm
