#pragma once
// One application or one of its windows, as the workspace describes it.
#include <optional>
#include <vector>

#include "platform/Workspace.h"

namespace vm {

class AccessibilityElement {
 public:
  static AccessibilityElement application(int32_t pid) { return AccessibilityElement(pid, {}); }

  // The windows of an application element; empty for a window element.
  std::vector<AccessibilityElement> getWindows() const;
  // Role/subrole/title/position/size of a window element.
  const std::optional<AppWindow>& window() const { return window_; }
  int32_t pid() const { return pid_; }
  // Keeps windows with role "AXWindow" whose subrole is not a floating one.
  bool isListableWindow() const;
  bool raise() const;
  bool setFrontmost() const;

 private:
  AccessibilityElement(int32_t pid, std::optional<AppWindow> window)
      : pid_(pid), window_(std::move(window)) {}
  int32_t pid_;
  std::optional<AppWindow> window_;
};

}  // namespace vm
