#include "platform/CaptureDevices.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<CaptureDevices>& slot() {
  static SharedSlot<CaptureDevices> instance([] { return std::make_shared<NoCaptureDevices>(); });
  return instance;
}
}  // namespace

std::shared_ptr<CaptureDevices> CaptureDevices::shared() { return slot().get(); }
void CaptureDevices::setShared(std::shared_ptr<CaptureDevices> devices) {
  slot().set(std::move(devices));
}

}  // namespace vm
