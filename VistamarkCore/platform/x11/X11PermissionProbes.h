#pragma once
// The session's permissions as X11 shows them. Screen recording: $DISPLAY can be reached and a
// 1x1 image of the root window can be read. Window control: an EWMH window manager runs (its
// _NET_SUPPORTING_WM_CHECK window names itself) and the server has the XTEST extension. Camera
// and microphone: one of the devices that CaptureDevices lists opens; without listed
// microphones, an ALSA capture node (/dev/snd/pcmC*D*c) is tried. Each probe opens a
// connection of its own and closes it again, so it sees the display as it is now.
#include "platform/PermissionProbes.h"

namespace vm {

class X11PermissionProbes : public PermissionProbes {
 public:
  bool canRecordScreen() override;
  bool canControlWindows() override;
  DeviceAccess cameraAccess() override;
  DeviceAccess microphoneAccess() override;
};

}  // namespace vm
