#pragma once
// Key synthesis through the XTEST extension, on a connection of its own.
#include <xcb/xcb.h>

#include <mutex>

#include "platform/KeySynthesizer.h"

namespace vm {

class X11KeySynthesizer : public KeySynthesizer {
 public:
  X11KeySynthesizer();
  ~X11KeySynthesizer() override;

  std::vector<uint32_t> heldModifierKeys() override;
  std::optional<uint32_t> keycodeForKeysym(uint32_t keysym) override;
  bool sendKey(uint32_t keycode, bool press) override;
  std::optional<int32_t> focusOwnerPid() override;

 private:
  bool connected() const;

  std::mutex mutex_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
};

}  // namespace vm
