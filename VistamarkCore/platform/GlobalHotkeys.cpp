// The shared global hotkeys: the X11 backend unless a test installs another.
#include "platform/GlobalHotkeys.h"

#include "platform/SharedSlot.h"
#include "platform/x11/X11Hotkeys.h"

namespace vm {
namespace {
SharedSlot<GlobalHotkeys>& slot() {
  static SharedSlot<GlobalHotkeys> instance([] { return std::make_shared<X11Hotkeys>(); });
  return instance;
}
}  // namespace

std::shared_ptr<GlobalHotkeys> GlobalHotkeys::shared() { return slot().get(); }
void GlobalHotkeys::setShared(std::shared_ptr<GlobalHotkeys> hotkeys) {
  slot().set(std::move(hotkeys));
}

}  // namespace vm
