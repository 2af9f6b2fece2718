/*
 * Keeps the shared device source in a function-local static, built on first call so that other
 * static initialisers can use it, with a NoCaptureDevices factory as default.
 */
#include "platform/CaptureDevices.h"

#include "platform/SharedSlot.h"

namespace vm {
namespace {
SharedSlot<CaptureDevices>& captureDevicesSlot() {
  static SharedSlot<CaptureDevices> instance([] { return std::make_shared<NoCaptureDevices>(); });
  return instance;
}
}  // namespace

std::shared_ptr<CaptureDevices> CaptureDevices::shared() { return captureDevicesSlot().get(); }
void CaptureDevices::setShared(std::shared_ptr<CaptureDevices> devices) {
  captureDevicesSlot().set(std::move(devices));
}

}  // namespace vm
