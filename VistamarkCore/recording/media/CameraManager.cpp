/*
 * Plugs the camera into the CaptureSession base, which calls these overrides to list devices, open
 * a stream and react to its end; the stream's handler stores each picture under frameMutex_ for
 * readers on other threads.
 */
#include "recording/media/CameraManager.h"

#include "core/Log.h"

namespace vm {

CameraManager::CameraManager(std::shared_ptr<CaptureDevices> devices,
                             std::shared_ptr<MediaCapture> capture, StoredDeviceId storedDeviceId)
    : CaptureSession(std::move(storedDeviceId), {"glimmerpad: no camera device available",
                                                 "glimmerpad: camera input error: "}),
      devices_(std::move(devices)),
      capture_(std::move(capture)) {}

// A start still queued calls open(), which is pure virtual in the base, so the queue must empty
// while this class is whole.
CameraManager::~CameraManager() { shutdown(); }

QImage CameraManager::latestFrame() const {
  std::lock_guard lock(frameMutex_);
  return latestFrame_;
}

void CameraManager::setLatestFrame(const QImage& frame) {
  std::lock_guard lock(frameMutex_);
  latestFrame_ = frame;
}

std::vector<CaptureDevice> CameraManager::devices() const { return devices_->availableCameras(); }

std::optional<CaptureDevice> CameraManager::defaultDevice(
    const std::vector<CaptureDevice>& devices) const {
  // The first front camera wins whatever its place; without one, the base takes the first listed,
  // or none from an empty list.
  for (const CaptureDevice& device : devices)
    if (device.position == CaptureDevice::Position::front) return device;
  return CaptureSession::defaultDevice(devices);
}

std::unique_ptr<CaptureStream> CameraManager::open(const CaptureDevice& device, QString* error) {
  return capture_->openCamera(device, [this](const QImage& frame) { setLatestFrame(frame); }, error);
}

void CameraManager::started(const CaptureDevice&) { Log::line("glimmerpad: camera started"); }

// The base has already released the stream here, so the null image replaces its last picture.
void CameraManager::stopped() { setLatestFrame({}); }

}  // namespace vm
