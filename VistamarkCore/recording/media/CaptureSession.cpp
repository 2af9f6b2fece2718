/*
 * Runs a capture device's life as tasks on one serial queue, calling the derived class to list,
 * open and announce devices. Since stream_ changes only in those tasks, it needs no lock; device_
 * is also read by callers, so mutex_ guards it. The permission probe goes through the same queue
 * and waits for its answer.
 */
#include "recording/media/CaptureSession.h"

#include <future>

#include "core/Log.h"

namespace vm {

CaptureSession::CaptureSession(StoredDeviceId storedDeviceId, Texts texts)
    : storedDeviceId_(std::move(storedDeviceId)), texts_(std::move(texts)) {}

CaptureSession::~CaptureSession() = default;

void CaptureSession::shutdown() {
  queue_.post([this] {
    stream_.reset();
    running_ = false;
  });
  queue_.drain();
}

void CaptureSession::start() {
  queue_.post([this] { configureAndStart(); });
}

void CaptureSession::stop() {
  queue_.post([this] {
    stream_.reset();
    running_ = false;
    stopped();
  });
}

std::optional<CaptureDevice> CaptureSession::sessionDevice() const {
  std::lock_guard lock(mutex_);
  return device_;
}

std::optional<CaptureDevice> CaptureSession::defaultDevice(
    const std::vector<CaptureDevice>& devices) const {
  if (devices.empty()) return std::nullopt;
  return devices.front();
}

std::optional<CaptureDevice> CaptureSession::chooseDevice() const {
  const std::vector<CaptureDevice> present = devices();
  // Only a device that is present now is ever opened, never the stored text itself.
  if (const auto stored = storedDeviceId_ ? storedDeviceId_() : std::nullopt) {
    for (const CaptureDevice& device : present)
      if (device.uniqueId == *stored) return device;
  }
  return defaultDevice(present);
}

void CaptureSession::configureAndStart() {
  if (running_) return;
  std::optional<CaptureDevice> device = sessionDevice();
  // A device that opened once is reused without looking at the preference again. A failed first
  // open leaves device_ empty, so the next start chooses afresh.
  if (!device) device = chooseDevice();
  if (!device) {
    Log::line(texts_.noDevice);
    return;
  }
  QString error;
  stream_ = open(*device, &error);
  if (!stream_) {
    Log::line(texts_.inputError + error);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    device_ = device;
  }
  // Set after device_, so whoever sees isRunning() true also finds a session device.
  running_ = true;
  started(*device);
}

bool CaptureSession::requestPermission() {
  // On the queue, so the probe never competes with the session for a device that opens once.
  std::promise<bool> answer;
  // Capturing answer by reference works because the caller blocks below until it is set; called
  // from the queue itself, this would wait forever.
  queue_.post([this, &answer] {
    if (running_) return answer.set_value(true);
    std::optional<CaptureDevice> device = sessionDevice();
    if (!device) device = chooseDevice();
    QString error;
    answer.set_value(device && open(*device, &error) != nullptr);
  });
  return answer.get_future().get();
}

}  // namespace vm
