#pragma once
// The webcam: feeds the camera bubble and keeps the latest picture, which the video writer paints
// into every recorded frame.
#include <QImage>

#include "platform/CaptureDevices.h"
#include "recording/media/CaptureSession.h"

namespace vm {

class CameraManager : public CaptureSession {
 public:
  CameraManager(std::shared_ptr<CaptureDevices> devices, std::shared_ptr<MediaCapture> capture,
                StoredDeviceId storedDeviceId);
  ~CameraManager() override;

  // The most recent picture, whole or null (before the first frame and after a stop). Any thread.
  QImage latestFrame() const;

 protected:
  std::vector<CaptureDevice> devices() const override;
  std::optional<CaptureDevice> defaultDevice(const std::vector<CaptureDevice>& devices) const override;
  std::unique_ptr<CaptureStream> open(const CaptureDevice& device, QString* error) override;
  void started(const CaptureDevice& device) override;
  void stopped() override;

 private:
  void setLatestFrame(const QImage& frame);

  std::shared_ptr<CaptureDevices> devices_;
  std::shared_ptr<MediaCapture> capture_;
  mutable std::mutex frameMutex_;
  QImage latestFrame_;
};

}  // namespace vm
