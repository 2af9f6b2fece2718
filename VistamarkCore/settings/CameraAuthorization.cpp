#include "settings/CameraAuthorization.h"

#include <QTimer>

#include "platform/CaptureDevices.h"
#include "platform/PermissionProbes.h"

namespace vm {

DeviceCameraAuthorization::DeviceCameraAuthorization(std::shared_ptr<CaptureDevices> devices)
    : devices_(std::move(devices)) {}

bool DeviceCameraAuthorization::accessGranted() const {
  return devices_ && deviceAccessOf(devices_->availableCameras()) == DeviceAccess::granted;
}

void DeviceCameraAuthorization::requestAccess(std::function<void(bool granted)> answer) {
  bool granted = accessGranted();
  QTimer::singleShot(0, [answer = std::move(answer), granted] {
    if (answer) answer(granted);
  });
}

}  // namespace vm
