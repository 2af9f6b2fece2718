#pragma once
// Cameras through libavdevice's v4l2 input and microphones through its pulse input. Tests name
// other inputs ("lavfi" with a test pattern or a sine as the device) in place of the hardware.
#include "platform/MediaCapture.h"

namespace vm {

class LibavMediaCapture : public MediaCapture {
 public:
  struct InputFormats {
    QString camera = "v4l2";
    QString microphone = "pulse";
  };

  LibavMediaCapture();
  explicit LibavMediaCapture(InputFormats formats);

  std::unique_ptr<CaptureStream> openCamera(const CaptureDevice& device, FrameHandler onFrame,
                                            QString* error) override;
  std::unique_ptr<CaptureStream> openMicrophone(const CaptureDevice& device, SampleHandler onSamples,
                                                QString* error) override;

 private:
  InputFormats formats_;
};

}  // namespace vm
