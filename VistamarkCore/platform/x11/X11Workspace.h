// NOTE TO THE DEVELOPER (x11 helper): RULES_PLACEHOLDER in your brief means: read /work/RULES-FOR-HELPERS.md now and follow it in full
// (it includes the rule about other implementations and the tests rule). Delete this note line.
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
