#pragma once
// The webcam session as the shell and the recording workflow see it.
#include <memory>

#include "app/CameraService.h"
#include "recording/media/CameraManager.h"

namespace vm {

class CameraManagerService : public CameraService {
 public:
  explicit CameraManagerService(std::shared_ptr<CameraManager> camera) : camera_(std::move(camera)) {}
  bool requestPermission() override { return camera_->requestPermission(); }
  bool hasDevice() const override { return camera_->hasDevice(); }
  void start() override { camera_->start(); }
  void stop() override { camera_->stop(); }
  QImage latestFrame() const override { return camera_->latestFrame(); }

 private:
  std::shared_ptr<CameraManager> camera_;
};

}  // namespace vm
