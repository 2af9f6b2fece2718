// The shared instance: the real backend by default, a fake in tests.
#include "platform/ActivationMonitor.h"

#include "platform/SharedSlot.h"
#include "platform/x11/X11ActivationMonitor.h"

namespace vm {
namespace {
SharedSlot<ActivationMonitor>& slot() {
  static SharedSlot<ActivationMonitor> instance([] { return std::make_shared<X11ActivationMonitor>(); });
  return instance;
}
}  // namespace

std::shared_ptr<ActivationMonitor> ActivationMonitor::shared() { return slot().get(); }
void ActivationMonitor::setShared(std::shared_ptr<ActivationMonitor> activationMonitor) { slot().set(std::move(activationMonitor)); }

}  // namespace vm
