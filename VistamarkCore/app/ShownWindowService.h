#pragma once
// A window that a menu item brings up (Settings, the set-up wizard).
namespace vm {

class ShownWindowService {
 public:
  virtual ~ShownWindowService() = default;
  // Shows the window and brings it to the front.
  virtual void show() = 0;
};

}  // namespace vm
