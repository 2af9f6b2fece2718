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
  // The same as a menu item names it: "Open in File Manager".
  static QString fileManagerTitle() { return QStringLiteral("File Manager"); }
  static QString desktopSettings() { return QStringLiteral("the desktop's settings"); }
  static QString panel() { return QStringLiteral("the panel"); }

  // A default global hotkey as the status menu titles name it: "(Super Ctrl R)" for key "R".
  static QString globalHotkeyMenuHint(const QString& key) {
    return QStringLiteral("(") + globalHotkeyModifier() + QStringLiteral(" Ctrl ") + key +
           QStringLiteral(")");
  }
  // A default global hotkey in the start-up log line: "Super+Ctrl+P" for key "P".
  static QString globalHotkeyCombination(const QString& key) {
    return globalHotkeyModifier() + QStringLiteral("+Ctrl+") + key;
  }
  // A default global hotkey as short hints show it: "Super Ctrl R" for key "R".
  static QString globalHotkeyHint(const QString& key) {
    return globalHotkeyModifier() + QStringLiteral(" Ctrl ") + key;
  }
  // Where a camera or microphone that cannot be opened is allowed ("Camera", "Microphone").
  static QString deviceAccessHint(const QString& device) {
    return QStringLiteral("Check it is connected and allowed in ") + desktopSettings() +
           QStringLiteral(" > Privacy > ") + device;
  }
  // Informative text of the alert shown when a second instance starts.
  static QString alreadyRunningInformativeText() {
    return QStringLiteral("Look for the pin in your panel. Only one instance can run at a time.");
  }
  // The window system whose click coordinates the snapshot manifest describes.
  static QString windowSystem() { return QStringLiteral("X11"); }
  // Where the person grants camera access, shown when the camera could not be opened.
  static QString cameraAccessHint() {
    return QStringLiteral("Connect a camera and make sure your user may use it (video group)");
  }
  // The hint of the empty History list.
  static QString historyEmptyHint() {
    return globalHotkeyCombination(QStringLiteral("P")) + QStringLiteral(" to annotate, ") +
           globalHotkeyCombination(QStringLiteral("R")) + QStringLiteral(" to record");
  }
  // The paste shortcut as shown in notices: "Ctrl+V".
  static QString pasteShortcut() { return editingModifier() + QStringLiteral("+V"); }
};

}  // namespace vm
