/*
 * Keeps named shortcuts in the preferences and mirrors them into system-wide hotkeys. The
 * preferences decide: updateRegistration reads the combination again through shortcut() each time
 * it runs, after an entry is stored, a handler is added without an active hotkey, or pausing
 * changes. When a hotkey fires, its callback looks the name up in registered_ and runs the
 * handlers. That map holds just the names given to onKeyUp; others can still be stored and read. A
 * refused registration leaves its reason in the entry for later queries.
 */
#include "core/KeyboardShortcuts.h"

#include "core/Log.h"
#include "core/Preferences.h"

namespace vm {

KeyboardShortcuts& KeyboardShortcuts::shared() {
  static KeyboardShortcuts* instance = new KeyboardShortcuts(Preferences::shared());  // lives as long as the process
  return *instance;
}

KeyboardShortcuts::KeyboardShortcuts(Preferences& preferences, std::shared_ptr<GlobalHotkeys> hotkeys)
    : preferences_(preferences), hotkeys_(std::move(hotkeys)) {}

KeyboardShortcuts::~KeyboardShortcuts() {
  // The platform callbacks capture this object, so they are withdrawn before it goes away.
  for (auto& [rawName, entry] : registered_) dropRegistration(entry);
}

std::string KeyboardShortcuts::preferenceKey(const QString& rawName) {
  return "GlobalShortcut." + rawName.toStdString();
}

GlobalHotkeys& KeyboardShortcuts::hotkeys() {
  if (!hotkeys_) hotkeys_ = GlobalHotkeys::shared();
  return *hotkeys_;
}

void KeyboardShortcuts::declare(const ShortcutName& name) {
  if (!name.defaultShortcut) return;
  auto stored = preferences_.value(preferenceKey(name.rawName));
  // An unreadable entry counts as no entry, like every other preference of the wrong type.
  if (stored && (stored->is_null() || KeyboardShortcut::fromJson(*stored))) return;
  preferences_.setValue(preferenceKey(name.rawName), name.defaultShortcut->toJson());
}

std::optional<KeyboardShortcut> KeyboardShortcuts::shortcut(const ShortcutName& name) {
  declare(name);
  auto stored = preferences_.value(preferenceKey(name.rawName));
  if (stored && stored->is_null()) return std::nullopt;
  if (stored) {
    if (auto recorded = KeyboardShortcut::fromJson(*stored)) return recorded;
  }
  // Reached when nothing readable is stored: the name has no default, or declare could not write
  // it. The result is then empty or the default.
  return name.defaultShortcut;
}

std::optional<QString> KeyboardShortcuts::displayText(const ShortcutName& name) {
  auto current = shortcut(name);
  if (!current) return std::nullopt;
  return current->displayText();
}

bool KeyboardShortcuts::storeEntry(const ShortcutName& name,
                                   const std::optional<KeyboardShortcut>& shortcut) {
  const std::string key = preferenceKey(name.rawName);
  bool stored;
  if (shortcut) {
    stored = preferences_.setValue(key, shortcut->toJson());
  } else if (name.defaultShortcut) {
    // Keep "cleared" distinct from "never set" so the default does not come back.
    stored = preferences_.setValue(key, nullptr);
  } else {
    stored = preferences_.remove(key);
  }
  // On failure nothing below runs, so the active hotkey and the listeners stay with the old
  // combination.
  if (!stored) {
    Log::line(QStringLiteral("glimmerpad: could not store the shortcut of %1").arg(name.rawName));
    return false;
  }
  // The registration moves before the signals go out, so a listener that asks for
  // registrationError gets the result for the new combination.
  auto it = registered_.find(name.rawName);
  if (it != registered_.end()) updateRegistration(it->second);
  emit shortcutChanged(name.rawName);
  emit availabilityChanged();
  return true;
}

bool KeyboardShortcuts::setShortcut(const ShortcutName& name, const KeyboardShortcut& shortcut) {
  // Store only what reads back: an unknown key would silently turn into the default later.
  if (!KeyboardShortcut::fromJson(shortcut.toJson())) return false;
  return storeEntry(name, shortcut);
}

bool KeyboardShortcuts::clearShortcut(const ShortcutName& name) {
  return storeEntry(name, std::nullopt);
}

void KeyboardShortcuts::onKeyUp(const ShortcutName& name, std::function<void()> handler) {
  // try_emplace leaves an existing entry and its handlers alone. A further handler shares the
  // active hotkey; if there is none, for example after a refusal, adding it tries the registration
  // again.
  auto [it, added] = registered_.try_emplace(name.rawName, Registered{name, {}, {}, {}});
  it->second.handlers.push_back(std::move(handler));
  if (added || !it->second.hotkeyId) updateRegistration(it->second);
}

std::optional<ShortcutName> KeyboardShortcuts::nameUsing(const KeyboardShortcut& wanted,
                                                         const QString& exceptRawName) {
  for (const ShortcutName& name : HotkeyNames::all()) {
    if (name.rawName == exceptRawName) continue;
    // A cleared name gives an empty optional, which never equals a combination, so it cannot be
    // reported as a conflict.
    if (shortcut(name) == wanted) return name;
  }
  return std::nullopt;
}

std::vector<QString> KeyboardShortcuts::unavailableCombinations() {
  std::vector<QString> taken;
  for (const ShortcutName& name : HotkeyNames::all()) {
    auto it = registered_.find(name.rawName);
    // Paused and cleared names carry no error, because dropRegistration resets it, so they are not
    // listed as taken.
    if (it == registered_.end() || !it->second.error) continue;
    if (auto text = displayText(name)) taken.push_back(*text);
  }
  return taken;
}

std::optional<QString> KeyboardShortcuts::registrationError(const QString& rawName) const {
  auto it = registered_.find(rawName);
  if (it == registered_.end()) return std::nullopt;
  return it->second.error;
}

void KeyboardShortcuts::setPaused(bool paused) {
  if (paused == paused_) return;
  // Set before the loop because updateRegistration reads it: pausing then just drops each hotkey,
  // and resuming registers each one again.
  paused_ = paused;
  for (auto& [rawName, entry] : registered_) updateRegistration(entry);
  if (!paused_) emit availabilityChanged();
}

void KeyboardShortcuts::dropRegistration(Registered& entry) {
  if (entry.hotkeyId) hotkeys().unregisterHotkey(*entry.hotkeyId);
  entry.hotkeyId.reset();
  entry.error.reset();
}

void KeyboardShortcuts::updateRegistration(Registered& entry) {
  // Dropping comes first so that the early return below leaves neither a hotkey nor an old error
  // behind.
  dropRegistration(entry);
  auto current = shortcut(entry.name);
  if (!current || paused_) return;
  QString rawName = entry.name.rawName;
  // The callback holds a copy of the name and finds the entry when it fires, so it keeps no
  // reference into the map.
  auto result = hotkeys().registerHotkey(current->key, current->modifiers,
                                         [this, rawName] { runHandlers(rawName); });
  entry.hotkeyId = result.id;
  entry.error = result.error;
  if (result.error) {
    Log::line(QStringLiteral("glimmerpad: hotkey %1 (%2) is not available: %3")
                  .arg(rawName, current->displayText(), *result.error));
  }
}

void KeyboardShortcuts::runHandlers(const QString& rawName) {
  auto it = registered_.find(rawName);
  if (it == registered_.end()) return;
  // A handler may register or change shortcuts: run copies.
  auto handlers = it->second.handlers;
  for (auto& handler : handlers) handler();
}

}  // namespace vm
