#pragma once
// One key combination of a global shortcut: a key and its modifiers, with the text that shows it
// and the form in which the preferences keep it.
#include <QString>
#include <Qt>

#include <nlohmann/json.hpp>

#include <optional>

namespace vm {

struct KeyboardShortcut {
  // Qt's key code; letters are upper case (Qt::Key_P).
  Qt::Key key = Qt::Key_unknown;
  // Only Control, Alt (Option), Shift and Meta (Command, the Super key on this desktop).
  Qt::KeyboardModifiers modifiers;

  KeyboardShortcut() = default;
  KeyboardShortcut(Qt::Key k, Qt::KeyboardModifiers m);

  // The combination as a person reads it (PlatformStrings::keyCombination): Control+Super+A
  // reads "Super+Ctrl+A", a letter always in upper case.
  QString displayText() const;

  // Stored form: {"key": "P", "modifiers": ["ctrl", "super"]}.
  nlohmann::json toJson() const;
  // Nothing for anything that is not a complete, known combination.
  static std::optional<KeyboardShortcut> fromJson(const nlohmann::json& value);

  // A key press that can become a global shortcut: modifier-only presses are not, nor a key
  // without Control, Option or Command (it would swallow that key everywhere), except F1-F35.
  static std::optional<KeyboardShortcut> fromKeyPress(int key, Qt::KeyboardModifiers modifiers);

  bool operator==(const KeyboardShortcut& other) const {
    return key == other.key && modifiers == other.modifiers;
  }
};

}  // namespace vm
