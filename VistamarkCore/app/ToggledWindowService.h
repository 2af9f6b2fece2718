#pragma once
// A window that a menu item or a hotkey toggles (the History panel).
namespace vm {

class ToggledWindowService {
 public:
  virtual ~ToggledWindowService() = default;
  // Shows the window, or hides it when visible.
  virtual void toggle() = 0;
};

}  // namespace vm
