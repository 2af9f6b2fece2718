#include "settings/CameraAuthorization.h"

#include <QFile>
#include <QTimer>

#include <unistd.h>

#include "platform/CaptureDevices.h"

namespace vm {
namespace {

std::shared_ptr<CameraAuthorization>& sharedSlot() {
  static std::shared_ptr<CameraAuthorization> slot;
  return slot;
}

}  // namespace

std::shared_ptr<CameraAuthorization> CameraAuthorization::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<DeviceCameraAuthorization>();
  return slot;
}

void CameraAuthorization::setShared(std::shared_ptr<CameraAuthorization> authorization) {
  sharedSlot() = std::move(authorization);
}

DeviceCameraAuthorization::DeviceCameraAuthorization(std::shared_ptr<CaptureDevices> devices)
    : devices_(std::move(devices)) {}

bool DeviceCameraAuthorization::accessGranted() const {
  auto devices = devices_ ? devices_ : CaptureDevices::shared();
  if (!devices) return false;
  for (const CaptureDevice& camera : devices->availableCameras()) {
    // A backend that names cameras by something other than a device node has opened them already.
    if (!camera.uniqueId.startsWith(QLatin1String("/dev/"))) return true;
    if (::access(QFile::encodeName(camera.uniqueId).constData(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

void DeviceCameraAuthorization::requestAccess(std::function<void(bool granted)> answer) {
  bool granted = accessGranted();
  QTimer::singleShot(0, [answer = std::move(answer), granted] {
    if (answer) answer(granted);
  });
}

}  // namespace vm
