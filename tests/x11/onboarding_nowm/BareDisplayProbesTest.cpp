// On a bare X server (no window manager) the screen can be read but windows cannot be managed:
// the set-up wizard must report accessibility as missing.
#include <gtest/gtest.h>

#include "platform/x11/X11PermissionProbes.h"

namespace {

TEST(BareDisplayProbes, ScreenReadableButNoWindowControlWithoutAWindowManager) {
  vm::X11PermissionProbes probes;
  EXPECT_TRUE(probes.canRecordScreen());
  EXPECT_FALSE(probes.canControlWindows());
}

}  // namespace
