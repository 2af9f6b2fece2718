#pragma once
// Keyboard focus and round trips on Qt's own X connection (the one our windows live on). Does
// nothing where Qt runs on another platform plugin (offscreen tests).
#include "platform/NativeWindowControl.h"

namespace vm {

class X11NativeWindowControl : public NativeWindowControl {
 public:
  void giveKeyboardFocus(WId window) override;
  void sync() override;
};

}  // namespace vm
