#pragma once
// Synthesised key presses, as if typed on the keyboard, and where they would go.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vm {

class KeySynthesizer {
 public:
  virtual ~KeySynthesizer() = default;
  // Key codes of the modifier keys (Shift, Control, Alt, Super, ...) held down right now.
  // Lock keys are left out: pressing them again would toggle them.
  virtual std::vector<uint32_t> heldModifierKeys() = 0;
  // The key code that produces `keysym` (an X keysym, e.g. XK_v), if the keyboard has one.
  virtual std::optional<uint32_t> keycodeForKeysym(uint32_t keysym) = 0;
  // Presses or releases one key; returns false when the event could not be sent.
  virtual bool sendKey(uint32_t keycode, bool press) = 0;
  // The process owning the window that has the keyboard focus, i.e. where a key would go now.
  virtual std::optional<int32_t> focusOwnerPid() = 0;

  static std::shared_ptr<KeySynthesizer> shared();
  static void setShared(std::shared_ptr<KeySynthesizer> synthesizer);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<KeySynthesizer>()> factory);
};

}  // namespace vm
