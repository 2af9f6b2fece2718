#pragma once
// System-wide key combinations: our stand-in for the desktop's hotkey service. Grabs a key with
// modifiers wherever the focus is and calls back on the main thread when the key is released.
#include <QString>
#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vm {

class GlobalHotkeys {
 public:
  using HotkeyId = uint64_t;

  struct Registration {
    HotkeyId id = 0;               // always valid for unregisterHotkey, even after an error
    std::optional<QString> error;  // set when the combination is not active (e.g. taken)
  };

  virtual ~GlobalHotkeys() = default;

  // `modifiers` uses Qt's flags: Control, Alt (Option), Shift and Meta (the Super key).
  // `onRelease` runs on the main thread once per press of the combination, when its key is let
  // go, however long the key was held and in whichever order the keys are released.
  virtual Registration registerHotkey(Qt::Key key, Qt::KeyboardModifiers modifiers,
                                      std::function<void()> onRelease) = 0;
  virtual void unregisterHotkey(HotkeyId id) = 0;

  // The key a physical key produces without modifiers (the "9" of a "(" typed with Shift), by
  // the native scan code of a key event; nothing when unknown.
  virtual std::optional<Qt::Key> unmodifiedKey(quint32 nativeScanCode) const = 0;

  static std::shared_ptr<GlobalHotkeys> shared();
  static void setShared(std::shared_ptr<GlobalHotkeys> hotkeys);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<GlobalHotkeys>()> factory);
};

}  // namespace vm
