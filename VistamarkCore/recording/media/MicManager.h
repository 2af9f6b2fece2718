#pragma once
// The microphone: hands every captured sample buffer to whoever installed a handler (the video
// writer's audio track).
#include "platform/CaptureDevices.h"
#include "recording/media/CaptureSession.h"

namespace vm {

class MicManager : public CaptureSession {
 public:
  using SampleHandler = MediaCapture::SampleHandler;

  MicManager(std::shared_ptr<CaptureDevices> devices, std::shared_ptr<MediaCapture> capture,
             StoredDeviceId storedDeviceId);
  ~MicManager() override;

  // Replaces the handler; one that is running completes first. `stop()` removes it.
  void setOnAudioSample(SampleHandler handler);
  bool hasAudioSampleHandler() const;

  std::vector<CaptureDevice> availableCameras() const { return devices_->availableCameras(); }
  std::vector<CaptureDevice> availableDevices() const { return devices_->availableMicrophones(); }

 protected:
  std::vector<CaptureDevice> devices() const override { return availableDevices(); }
  std::unique_ptr<CaptureStream> open(const CaptureDevice& device, QString* error) override;
  void started(const CaptureDevice& device) override;
  void stopped() override { setOnAudioSample(nullptr); }

 private:
  void deliver(const AudioSamples& samples);

  std::shared_ptr<CaptureDevices> devices_;
  std::shared_ptr<MediaCapture> capture_;
  mutable std::mutex handlerMutex_;
  SampleHandler onAudioSample_;
};

}  // namespace vm
