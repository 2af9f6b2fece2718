#pragma once
// Every text shown to a person that names a key or a place of the desktop. The system's texts
// were first written for another desktop; this table holds the Linux wording in one place.
// Texts that programs read (file formats, JSON keys, tool error texts) are not changed here.
#include <QString>

namespace vm {

struct PlatformStrings {
  // Name of the modifier that global hotkeys use, as shown in shortcut texts.
  static QString globalHotkeyModifier() { return QStringLiteral("Super"); }
  // Name of the modifier of editing shortcuts (copy, paste, undo).
  static QString editingModifier() { return QStringLiteral("Ctrl"); }
  // Where files are shown, and where the app's icon lives.
  static QString fileManager() { return QStringLiteral("the file manager"); }
  static QString desktopSettings() { return QStringLiteral("the desktop's settings"); }
  static QString panel() { return QStringLiteral("the panel"); }
};

}  // namespace vm
