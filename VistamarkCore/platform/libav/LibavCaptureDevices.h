#pragma once
// The machine's cameras (v4l2 nodes that capture video) and microphones (PulseAudio sources,
// which PipeWire serves too, without the monitors of outputs).
#include "platform/CaptureDevices.h"

namespace vm {

class LibavCaptureDevices : public CaptureDevices {
 public:
  // Cameras: unique id = the device path ("/dev/video0"), name = the driver's card name.
  std::vector<CaptureDevice> availableCameras() const override;
  // Microphones: unique id = the source name; the system's default source comes first.
  std::vector<CaptureDevice> availableMicrophones() const override;
};

}  // namespace vm
