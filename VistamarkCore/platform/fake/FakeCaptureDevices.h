#pragma once
// Cameras and microphones for unit tests: whatever lists the test sets.
#include <vector>

#include "platform/CaptureDevices.h"

namespace vm {

class FakeCaptureDevices : public CaptureDevices {
 public:
  std::vector<CaptureDevice> cameras;
  std::vector<CaptureDevice> microphones;

  std::vector<CaptureDevice> availableCameras() const override { return cameras; }
  std::vector<CaptureDevice> availableMicrophones() const override { return microphones; }
};

}  // namespace vm
