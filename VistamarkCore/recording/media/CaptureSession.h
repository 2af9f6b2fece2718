#pragma once
// What the camera and the microphone have in common: a device chosen from the stored preference
// when the session is first built and kept for the process's life, started and stopped on a
// serial queue of its own so that starts and stops take effect in the order they were made.
// Stopping releases the device (the camera's light goes off); the next start reopens the same one.
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/MediaCapture.h"
#include "recording/media/SerialQueue.h"

namespace vm {

class CaptureSession {
 public:
  using StoredDeviceId = std::function<std::optional<QString>()>;

  virtual ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Both return at once; the work runs on the session's queue.
  void start();
  void stop();

  bool isRunning() const { return running_; }
  // The device of the session; none before the first successful start.
  std::optional<CaptureDevice> sessionDevice() const;

  // Linux asks no one: a device is "authorized" when one is there and it opens. Opens and closes
  // the device (unless the session runs already), so call it off the main thread.
  bool requestPermission();
  bool isAuthorized() { return requestPermission(); }
  // Whether any device of this kind is connected.
  bool hasDevice() const { return !devices().empty(); }

  // Returns once every start and stop made before the call has been carried out.
  void waitUntilIdle() { queue_.drain(); }

 protected:
  struct Texts {
    QString noDevice;    // logged when there is no device at all
    QString inputError;  // logged, followed by the error, when the device does not open
  };
  CaptureSession(StoredDeviceId storedDeviceId, Texts texts);

  virtual std::vector<CaptureDevice> devices() const = 0;
  // Used when no device is stored or the stored one is gone.
  virtual std::optional<CaptureDevice> defaultDevice(const std::vector<CaptureDevice>& devices) const;
  virtual std::unique_ptr<CaptureStream> open(const CaptureDevice& device, QString* error) = 0;
  virtual void started(const CaptureDevice& device) = 0;
  virtual void stopped() = 0;

  // Runs what is queued and closes the device. Derived classes call it first in their destructor,
  // before the members their stream's handler uses are gone.
  void shutdown();

 private:
  void configureAndStart();
  std::optional<CaptureDevice> chooseDevice() const;

  StoredDeviceId storedDeviceId_;
  Texts texts_;
  mutable std::mutex mutex_;
  std::optional<CaptureDevice> device_;  // guarded by mutex_
  std::unique_ptr<CaptureStream> stream_;  // touched on the queue only
  std::atomic<bool> running_{false};
  SerialQueue queue_{"capture-session"};
};

}  // namespace vm
