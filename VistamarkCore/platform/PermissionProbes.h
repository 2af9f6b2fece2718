#pragma once
// What this session lets the program do, for the set-up wizard's permission pages. Linux asks for
// no consent: each answer only says what was checked, afresh on every call (a window manager or a
// device may come and go at any time). Calls may block briefly; callers keep them off the main
// thread where that matters.
#include <functional>
#include <memory>
#include <vector>

#include "platform/CaptureDevices.h"

namespace vm {

// A camera or microphone: none there, there but refusing to open, or usable.
enum class DeviceAccess { absent, denied, granted };

class PermissionProbes {
 public:
  virtual ~PermissionProbes() = default;
  // The display can be reached and its pixels read.
  virtual bool canRecordScreen() = 0;
  // Other applications' windows can be listed, activated and sent synthesised input.
  virtual bool canControlWindows() = 0;
  virtual DeviceAccess cameraAccess() = 0;
  virtual DeviceAccess microphoneAccess() = 0;

  static std::shared_ptr<PermissionProbes> shared();
  static void setShared(std::shared_ptr<PermissionProbes> probes);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<PermissionProbes>()> factory);
};

// Absent when `devices` is empty; granted when one of them opens (a device named by something
// other than a device node was opened by its backend already); denied otherwise.
DeviceAccess deviceAccessOf(const std::vector<CaptureDevice>& devices);

}  // namespace vm
