#pragma once
// Every text shown to a person that names a key or a place of the desktop. The system's texts
// were first written for another desktop; this table holds the Linux wording in one place.
// Texts that programs read (file formats, JSON keys, tool error texts) are not changed here.
#include <QString>
#include <QStringList>
#include <Qt>

#include <array>
#include <utility>

namespace vm {

struct PlatformStrings {
  // Where files are shown, and where the app's icon lives.
  static QString fileManager() { return QStringLiteral("the file manager"); }
  // The same as a menu item names it: "Open in File Manager".
  static QString fileManagerTitle() { return QStringLiteral("File Manager"); }
  static QString desktopSettings() { return QStringLiteral("the desktop's settings"); }
  static QString panel() { return QStringLiteral("the panel"); }

  // The modifiers of a combination as a person reads them, in reading order: Super, Ctrl, Alt,
  // Shift. Meta is the Super (Windows) key.
  static QStringList modifierNames(Qt::KeyboardModifiers modifiers) {
    static const std::array<std::pair<Qt::KeyboardModifier, const char*>, 4> names{{
        {Qt::MetaModifier, "Super"},
        {Qt::ControlModifier, "Ctrl"},
        {Qt::AltModifier, "Alt"},
        {Qt::ShiftModifier, "Shift"},
    }};
    QStringList result;
    for (const auto& [flag, name] : names) {
      if (modifiers.testFlag(flag)) result << QString::fromLatin1(name);
    }
    return result;
  }
  // The one way a key combination is written wherever a person reads it: "Super+Ctrl+P",
  // "Alt+Shift+P", "F5". `key` is the key's own name ("P", "F5", "Space", ",").
  static QString keyCombination(Qt::KeyboardModifiers modifiers, const QString& key) {
    return keyCombination(modifierNames(modifiers) << key);
  }
  // The same from the names of its keys in reading order ("Super", "Ctrl", "P").
  static QString keyCombination(const QStringList& keys) { return keys.join(QLatin1Char('+')); }
  // Modifiers of the default global hotkeys.
  static Qt::KeyboardModifiers globalHotkeyModifiers() { return Qt::MetaModifier | Qt::ControlModifier; }
  // A default global hotkey: "Super+Ctrl+P" for key "P".
  static QString globalHotkeyCombination(const QString& key) {
    return keyCombination(globalHotkeyModifiers(), key);
  }
  // A default global hotkey as the status menu titles name it: "(Super+Ctrl+R)" for key "R".
  static QString globalHotkeyMenuHint(const QString& key) {
    return QStringLiteral("(") + globalHotkeyCombination(key) + QStringLiteral(")");
  }
  // Informative text of the alert shown when a second instance starts.
  static QString alreadyRunningInformativeText() {
    return QStringLiteral("Look for the pin in your panel. Only one instance can run at a time.");
  }
  // Added to it while the running instance's set-up has not been finished (an agent's start
  // leaves the wizard waiting for the person).
  static QString alreadyRunningSetUpText() {
    return QStringLiteral("Its set-up is not finished yet: it opens when you first use Glimmerpad (its pin in ") +
           panel() + QStringLiteral(", or a hotkey such as ") + globalHotkeyCombination(QStringLiteral("P")) +
           QStringLiteral("), and Replay Setup\u2026 in the pin's menu opens it at any time.");
  }
  // The window system whose click coordinates the snapshot manifest describes.
  static QString windowSystem() { return QStringLiteral("X11"); }
  // A camera or microphone the person switched on that cannot be used. Linux asks no one for
  // permission: a device is either not connected at all, or connected and not opening for this
  // user (another program holds it, or the user is not in the group its device file belongs to).
  // One notice for each cause, wherever the device is switched on.
  enum class Device { camera, microphone };
  struct DeviceNotice {
    QString title;
    QString subtitle;
  };
  static DeviceNotice deviceMissing(Device device) {
    const QString name = deviceName(device);
    return {QStringLiteral("No ") + name + QStringLiteral(" found"),
            QStringLiteral("No ") + name + QStringLiteral(" is connected")};
  }
  static DeviceNotice deviceUnusable(Device device) {
    QString title = deviceName(device);
    title[0] = title[0].toUpper();
    return {title + QStringLiteral(" could not be opened"),
            device == Device::camera
                ? QStringLiteral("Another program may be using it, or your user may not (video group)")
                : QStringLiteral("Check that the sound server (PulseAudio or PipeWire) runs")};
  }
  // The notice of a device that cannot be used: `connected` or not at all.
  static DeviceNotice deviceNotice(Device device, bool connected) {
    return connected ? deviceUnusable(device) : deviceMissing(device);
  }
  static QString deviceName(Device device) {
    return device == Device::camera ? QStringLiteral("camera") : QStringLiteral("microphone");
  }
  // The hint of the empty History list.
  static QString historyEmptyHint() {
    return globalHotkeyCombination(QStringLiteral("P")) + QStringLiteral(" to annotate, ") +
           globalHotkeyCombination(QStringLiteral("R")) + QStringLiteral(" to record");
  }
  // The paste shortcut as shown in notices: "Ctrl+V".
  static QString pasteShortcut() { return keyCombination(Qt::ControlModifier, QStringLiteral("V")); }
  // A default global hotkey as key caps show it: "Super", "Ctrl", "P" for key "P" (the keys of
  // globalHotkeyCombination, one cap each).
  static QStringList globalHotkeyKeys(const QString& key) {
    return modifierNames(globalHotkeyModifiers()) << key;
  }
  // Beside a combination that another application holds: "Super+Ctrl+P is in use by another
  // application."
  static QString combinationInUse(const QString& combination) {
    return combination + QStringLiteral(" is in use by another application.");
  }
  // Set-up wizard, finish page: where the app lives.
  static QString onboardingHomeText() {
    return QStringLiteral("Glimmerpad lives in ") + panel() +
           QStringLiteral(" — look for the pushpin near the clock. Click it anytime to capture, record, "
                          "present, open History, or reach Settings.");
  }
  // Set-up wizard, finish page: a required permission is missing (no settings page to send to).
  static QString onboardingPermissionsPending() {
    return QStringLiteral("Some permissions are still pending — go Back to their pages to see what is missing.");
  }
  // Set-up wizard, recording tour: where camera and microphone are switched later.
  static QString onboardingDevicesLater() {
    return QStringLiteral("Both are optional and can be changed later in the menu of the pin in ") + panel() +
           QStringLiteral(". Frame rate lives in Settings.");
  }
  // Set-up wizard, permission pages: what the desktop must offer, shown while it is missing.
  static QString onboardingScreenRecordingNeeds() {
    return QStringLiteral("Glimmerpad checks that it can read the screen of your X11 session.");
  }
  static QString onboardingAccessibilityNeeds() {
    return QStringLiteral("Glimmerpad checks for a window manager that supports EWMH and for the X server's "
                          "XTest extension.");
  }
  // Set-up wizard, "Pin a region" tour: what Return does. The desktop's clipboard holds one thing,
  // and a plain submit puts text there (the saved pictures' paths and the labels), not pictures.
  static QString onboardingSubmitDescription() {
    return QStringLiteral("Submit — crop + full shot saved; their paths and your labels copied as text");
  }
  // Set-up wizard, finish page: what launch at login is for.
  static QString onboardingLaunchAtLoginDetail() {
    return QStringLiteral("Keep it in ") + panel() + QStringLiteral(", ready to capture — and reachable by your agent.");
  }
};

}  // namespace vm
