#pragma once
// Global shortcuts by name: each name's current combination lives in the preferences, a handler
// registered for a name runs on the main thread when that combination is released, and a changed
// combination moves the system-wide registration at once. Main thread only.
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/HotkeyNames.h"
#include "core/KeyboardShortcut.h"
#include "platform/GlobalHotkeys.h"

namespace vm {

class Preferences;

class KeyboardShortcuts : public QObject {
  Q_OBJECT

 public:
  // The application's instance, on the person's preferences and the shared platform hotkeys.
  static KeyboardShortcuts& shared();
  // The combinations are kept in `preferences`. `hotkeys` null means GlobalHotkeys::shared(),
  // looked up when first needed.
  explicit KeyboardShortcuts(Preferences& preferences, std::shared_ptr<GlobalHotkeys> hotkeys = nullptr);
  ~KeyboardShortcuts() override;

  // Preference key of a name. Its value is a stored KeyboardShortcut, or null once the person
  // cleared a name that has a default; no entry means the name was never set.
  static std::string preferenceKey(const QString& rawName);

  // Stores the name's default when the preferences hold no entry for it; an entry already there
  // (recorded or cleared) stays. Every call below declares the name first.
  void declare(const ShortcutName& name);

  // The current combination, or nothing when the person cleared it (or there is no default).
  std::optional<KeyboardShortcut> shortcut(const ShortcutName& name);
  // Its display text, or nothing when there is no combination.
  std::optional<QString> displayText(const ShortcutName& name);

  // Store a new combination, or clear it: a name with a default keeps a record that it has none,
  // a name without one loses its entry. A registered handler follows at once. Returns false when
  // the preferences could not be written or the combination has no storable key; nothing
  // changes then.
  bool setShortcut(const ShortcutName& name, const KeyboardShortcut& shortcut);
  bool clearShortcut(const ShortcutName& name);

  // Runs `handler` on the main thread each time the name's combination is released.
  void onKeyUp(const ShortcutName& name, std::function<void()> handler);

  // The name among the five whose current combination is `shortcut`, other than `exceptRawName`.
  std::optional<ShortcutName> nameUsing(const KeyboardShortcut& shortcut, const QString& exceptRawName);

  // The current combinations of the registered names that are not active system-wide (taken by
  // another application), in the order HotkeyNames::all() gives.
  std::vector<QString> unavailableCombinations();

  // Why the name's combination is not active system-wide (taken by another application, ...).
  std::optional<QString> registrationError(const QString& rawName) const;

  // The key a physical key gives without modifiers (for the recorder: Shift+9 records "9").
  std::optional<Qt::Key> unmodifiedKey(quint32 nativeScanCode) {
    return hotkeys().unmodifiedKey(nativeScanCode);
  }

  // While a recorder listens, no combination is grabbed so that the recorder receives every key.
  void setPaused(bool paused);
  bool isPaused() const { return paused_; }

 signals:
  void shortcutChanged(const QString& rawName);
  // The registrations were made again: which combinations are taken may have changed.
  void availabilityChanged();

 private:
  struct Registered {
    ShortcutName name;
    std::vector<std::function<void()>> handlers;
    std::optional<GlobalHotkeys::HotkeyId> hotkeyId;
    std::optional<QString> error;
  };

  GlobalHotkeys& hotkeys();
  void updateRegistration(Registered& entry);
  void dropRegistration(Registered& entry);
  void runHandlers(const QString& rawName);
  bool storeEntry(const ShortcutName& name, const std::optional<KeyboardShortcut>& shortcut);

  Preferences& preferences_;
  std::shared_ptr<GlobalHotkeys> hotkeys_;
  std::map<QString, Registered> registered_;
  bool paused_ = false;
};

}  // namespace vm
