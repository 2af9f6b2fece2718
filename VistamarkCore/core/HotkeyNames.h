#pragma once
// The five system-wide shortcuts, each declared once by name with its default combination.
// The shell registers a handler per name, Settings records new combinations per name, and the
// present/draw toolbar shows the current combination of togglePresentMode.
#include <QString>

#include <optional>
#include <vector>

#include "core/KeyboardShortcut.h"

namespace vm {

struct ShortcutName {
  QString rawName;  // identifies the shortcut in the library and in the preferences
  std::optional<KeyboardShortcut> defaultShortcut;
};

namespace HotkeyNames {
// Defaults are Command+Control with a letter; Command is the Super key here.
const ShortcutName& toggleOverlay();      // P
const ShortcutName& toggleRecording();    // R
const ShortcutName& toggleHistory();      // H
const ShortcutName& togglePresentDraw();  // D
const ShortcutName& togglePresentMode();  // A
// The five in the order the shell registers them.
std::vector<ShortcutName> all();
}  // namespace HotkeyNames

}  // namespace vm
