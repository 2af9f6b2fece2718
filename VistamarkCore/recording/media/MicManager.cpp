/*
 * Opens a microphone stream and passes its buffers to the installed handler. Installing, clearing
 * and calling the handler share one mutex, so once setOnAudioSample() returns, the previous
 * handler is neither running nor called again.
 */
#include "recording/media/MicManager.h"

#include "core/Log.h"

namespace vm {

MicManager::MicManager(std::shared_ptr<CaptureDevices> devices, std::shared_ptr<MediaCapture> capture,
                       StoredDeviceId storedDeviceId)
    : CaptureSession(std::move(storedDeviceId),
                     {"glimmerpad: no mic device available", "glimmerpad: mic input error: "}),
      devices_(std::move(devices)),
      capture_(std::move(capture)) {}

// Called here, not left to the base destructor, where virtual calls no longer reach this class's
// overrides.
MicManager::~MicManager() { shutdown(); }

void MicManager::setOnAudioSample(SampleHandler handler) {
  // Taking the lock waits for a handler that is running to complete.
  std::lock_guard lock(handlerMutex_);
  onAudioSample_ = std::move(handler);
}

bool MicManager::hasAudioSampleHandler() const {
  std::lock_guard lock(handlerMutex_);
  return bool(onAudioSample_);
}

void MicManager::deliver(const AudioSamples& samples) {
  std::lock_guard lock(handlerMutex_);
  // Runs under the lock, so a handler that replaces or queries the handler from here would
  // deadlock.
  if (onAudioSample_) onAudioSample_(samples);
}

std::unique_ptr<CaptureStream> MicManager::open(const CaptureDevice& device, QString* error) {
  return capture_->openMicrophone(
      device, [this](const AudioSamples& samples) { deliver(samples); }, error);
}

void MicManager::started(const CaptureDevice& device) {
  Log::line("glimmerpad: mic started (" + device.localizedName + ")");
}

}  // namespace vm
