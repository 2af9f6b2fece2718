// The shared instance: built by the factory the application set, or set outright by a test.
#include "platform/ActivationMonitor.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<ActivationMonitor>& activationMonitorSlot() {
  static SharedSlot<ActivationMonitor> instance;
  return instance;
}
}  // namespace

std::shared_ptr<ActivationMonitor> ActivationMonitor::shared() { return activationMonitorSlot().get(); }
void ActivationMonitor::setShared(std::shared_ptr<ActivationMonitor> activationMonitor) { activationMonitorSlot().set(std::move(activationMonitor)); }

void ActivationMonitor::setFactory(std::function<std::shared_ptr<ActivationMonitor>()> factory) {
  activationMonitorSlot().setFactory(std::move(factory));
}

}  // namespace vm
