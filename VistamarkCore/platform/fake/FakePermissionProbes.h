#pragma once
// Permission answers as the test sets them; safe to read from the thread that runs a request.
#include <atomic>

#include "platform/PermissionProbes.h"

namespace vm {

class FakePermissionProbes : public PermissionProbes {
 public:
  static std::shared_ptr<FakePermissionProbes> install() {
    auto probes = std::make_shared<FakePermissionProbes>();
    PermissionProbes::setShared(probes);
    return probes;
  }
  bool canRecordScreen() override { ++calls; return screen; }
  bool canControlWindows() override { ++calls; return windows; }
  DeviceAccess cameraAccess() override { ++calls; return camera; }
  DeviceAccess microphoneAccess() override { ++calls; return microphone; }

  std::atomic<bool> screen{false};
  std::atomic<bool> windows{false};
  std::atomic<DeviceAccess> camera{DeviceAccess::absent};
  std::atomic<DeviceAccess> microphone{DeviceAccess::absent};
  std::atomic<int> calls{0};
};

}  // namespace vm
