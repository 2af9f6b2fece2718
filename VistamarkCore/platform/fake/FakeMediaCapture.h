#pragma once
// Cameras and microphones for unit tests: opening succeeds unless the device is listed as
// refusing; the test pushes frames and samples to whatever stream is open.
#include <QSet>

#include <mutex>

#include "platform/MediaCapture.h"

namespace vm {

class FakeMediaCapture : public MediaCapture {
 public:
  QSet<QString> refusingDevices;  // unique ids whose open fails
  int cameraOpens = 0;
  int microphoneOpens = 0;
  QString lastCameraId;
  QString lastMicrophoneId;

  std::unique_ptr<CaptureStream> openCamera(const CaptureDevice& device, FrameHandler onFrame,
                                            QString* error) override {
    return open(device, std::move(onFrame), frameHandler_, cameraOpens, lastCameraId, error);
  }

  std::unique_ptr<CaptureStream> openMicrophone(const CaptureDevice& device, SampleHandler onSamples,
                                                QString* error) override {
    return open(device, std::move(onSamples), sampleHandler_, microphoneOpens, lastMicrophoneId, error);
  }

  // Deliver to the open stream, if any (as the device's reading thread would).
  void pushFrame(const QImage& frame) {
    std::lock_guard lock(mutex_);
    if (frameHandler_) frameHandler_(frame);
  }
  void pushSamples(const AudioSamples& samples) {
    std::lock_guard lock(mutex_);
    if (sampleHandler_) sampleHandler_(samples);
  }
  bool cameraOpen() const {
    std::lock_guard lock(mutex_);
    return bool(frameHandler_);
  }
  bool microphoneOpen() const {
    std::lock_guard lock(mutex_);
    return bool(sampleHandler_);
  }

 private:
  template <typename Handler>
  std::unique_ptr<CaptureStream> open(const CaptureDevice& device, Handler handler, Handler& slot,
                                      int& opens, QString& lastId, QString* error) {
    std::lock_guard lock(mutex_);
    if (refusingDevices.contains(device.uniqueId)) {
      if (error) *error = "device refused";
      return nullptr;
    }
    ++opens;
    lastId = device.uniqueId;
    slot = std::move(handler);
    return std::make_unique<Stream<Handler>>(this, &slot);
  }

  template <typename Handler>
  struct Stream : CaptureStream {
    Stream(FakeMediaCapture* owner, Handler* handler) : owner(owner), handler(handler) {}
    ~Stream() override {
      std::lock_guard lock(owner->mutex_);
      *handler = nullptr;
    }
    FakeMediaCapture* owner;
    Handler* handler;
  };

  mutable std::recursive_mutex mutex_;
  FrameHandler frameHandler_;
  SampleHandler sampleHandler_;
};

}  // namespace vm
