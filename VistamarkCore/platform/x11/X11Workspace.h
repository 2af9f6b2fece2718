#pragma once
#include "platform/Workspace.h"

namespace vm {
// Applications are the processes owning managed windows; activation through _NET_ACTIVE_WINDOW.
class X11Workspace : public Workspace {
 public:
  std::vector<RunningApplication> runningApplications() const override;
  std::vector<AppWindow> windows(int32_t pid) const override;
  bool activate(int32_t pid) override;
  bool setFrontmost(int32_t pid) override;
  bool raise(const AppWindow& window) override;
  std::optional<int32_t> frontmostPid() const override;
};
}  // namespace vm
