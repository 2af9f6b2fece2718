#pragma once
// Whether the program may use a camera. Linux has no permission prompt: access is granted when a
// camera is connected and its device can be opened by this user (membership of the "video"
// group on most systems). Tests and other backends put their own answer in its place.
#include <functional>
#include <memory>

#include "platform/PermissionProbes.h"

namespace vm {

class CaptureDevices;

class CameraAuthorization {
 public:
  virtual ~CameraAuthorization() = default;
  // Answers on the main thread, later (never from inside the call): granted, no camera
  // connected, or one connected that does not open.
  virtual void requestAccess(std::function<void(DeviceAccess access)> answer) = 0;

};

// Granted when one of the cameras that `devices` lists can be opened.
class DeviceCameraAuthorization : public CameraAuthorization {
 public:
  explicit DeviceCameraAuthorization(std::shared_ptr<CaptureDevices> devices);
  void requestAccess(std::function<void(DeviceAccess access)> answer) override;
  DeviceAccess access() const;

 private:
  std::shared_ptr<CaptureDevices> devices_;
};

}  // namespace vm
