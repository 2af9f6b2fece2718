/*
 * Reads camera access from the device list, taking a null list as no camera, and hands it to
 * callers through the event loop.
 */
#include "settings/CameraAuthorization.h"

#include <QTimer>

#include "platform/CaptureDevices.h"
#include "platform/PermissionProbes.h"

namespace vm {

DeviceCameraAuthorization::DeviceCameraAuthorization(std::shared_ptr<CaptureDevices> devices)
    : devices_(std::move(devices)) {}

DeviceAccess DeviceCameraAuthorization::access() const {
  return devices_ ? deviceAccessOf(devices_->availableCameras()) : DeviceAccess::absent;
}

void DeviceCameraAuthorization::requestAccess(std::function<void(DeviceAccess access)> answer) {
  const DeviceAccess access = this->access();
  // The answer gets a copied value, so this object may be gone by then.
  QTimer::singleShot(0, [answer = std::move(answer), access] {
    if (answer) answer(access);
  });
}

}  // namespace vm
