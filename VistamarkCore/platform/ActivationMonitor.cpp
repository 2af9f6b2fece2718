// The shared instance: built by the factory the application set, or set outright by a test.
#include "platform/ActivationMonitor.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<ActivationMonitor>& slot() {
  static SharedSlot<ActivationMonitor> instance;
  return instance;
}
}  // namespace

std::shared_ptr<ActivationMonitor> ActivationMonitor::shared() { return slot().get(); }
void ActivationMonitor::setShared(std::shared_ptr<ActivationMonitor> activationMonitor) { slot().set(std::move(activationMonitor)); }

void ActivationMonitor::setFactory(std::function<std::shared_ptr<ActivationMonitor>()> factory) {
  slot().setFactory(std::move(factory));
}

}  // namespace vm
