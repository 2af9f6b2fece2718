#pragma once
// Opening a camera or a microphone and receiving what it captures. Devices come from
// `CaptureDevices`: a device that is not in its list is never opened.
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/CaptureDevices.h"

namespace vm {

// Microseconds on the monotonic clock: the one time base of frames, samples and the writer.
int64_t hostTimeMicros();

// One buffer of microphone sound: interleaved float samples.
struct AudioSamples {
  std::vector<float> interleaved;
  int sampleRate = 0;
  int channels = 0;
  int64_t hostTimeUs = 0;  // when its first sample was captured

  int64_t frameCount() const { return channels > 0 ? int64_t(interleaved.size()) / channels : 0; }
};

// A device being read; reading stops (and the device is released) when it is destroyed.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
};

class MediaCapture {
 public:
  using FrameHandler = std::function<void(const QImage&)>;
  using SampleHandler = std::function<void(const AudioSamples&)>;

  virtual ~MediaCapture() = default;

  // Both call their handler on a reading thread of their own until the stream is destroyed.
  // Null with `error` set when the device cannot be opened.
  virtual std::unique_ptr<CaptureStream> openCamera(const CaptureDevice& device, FrameHandler onFrame,
                                                    QString* error) = 0;
  virtual std::unique_ptr<CaptureStream> openMicrophone(const CaptureDevice& device,
                                                        SampleHandler onSamples, QString* error) = 0;
};

}  // namespace vm
