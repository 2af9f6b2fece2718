#pragma once
// What our own windows need of the window system beyond Qt: the keyboard for a window that no
// window manager manages (nobody else would give it), and a round trip after which every request
// sent before it has taken effect (an unmapped window is off the screen). Main thread only.
#include <QWindow>

#include <functional>
#include <memory>

namespace vm {

class NativeWindowControl {
 public:
  virtual ~NativeWindowControl() = default;
  // Makes `window` (a mapped window of this process) the input focus.
  virtual void giveKeyboardFocus(WId window) = 0;
  // Returns once the window system has handled every request this process sent before.
  virtual void sync() = 0;

  static std::shared_ptr<NativeWindowControl> shared();
  static void setShared(std::shared_ptr<NativeWindowControl> control);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<NativeWindowControl>()> factory);
};

}  // namespace vm
