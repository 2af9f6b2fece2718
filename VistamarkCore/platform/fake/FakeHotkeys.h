#pragma once
// Global hotkeys for unit tests: grabs are kept in memory, key presses are simulated, and a
// combination can be marked as taken by another application. install() makes it the shared one.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "platform/GlobalHotkeys.h"

namespace vm {

class FakeHotkeys : public GlobalHotkeys {
 public:
  // Qt key and modifier flags as integers (Qt's flags have no ordering).
  using Combination = std::pair<int, int>;
  static Combination combination(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return {int(key), int(modifiers.toInt())};
  }

  static std::shared_ptr<FakeHotkeys> install();

  Registration registerHotkey(Qt::Key key, Qt::KeyboardModifiers modifiers,
                              std::function<void()> onRelease) override;
  void unregisterHotkey(HotkeyId id) override;
  std::optional<Qt::Key> unmodifiedKey(quint32 nativeScanCode) const override;

  // --- the machine ---
  // Registrations of this combination fail from now on, as when another client holds it.
  void takeByOtherApplication(Qt::Key key, Qt::KeyboardModifiers modifiers);
  // The other client lets it go: the next registration succeeds.
  void releaseByOtherApplication(Qt::Key key, Qt::KeyboardModifiers modifiers);
  void setUnmodifiedKey(quint32 nativeScanCode, Qt::Key key) { scanCodes_[nativeScanCode] = key; }

  // --- the person's keyboard ---
  // A press of a grabbed combination starts a hotkey; its handlers run when the key is released.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers);
  void release(Qt::Key key);
  void tap(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    press(key, modifiers);
    release(key);
  }

  // --- what is grabbed ---
  bool isGrabbed(Qt::Key key, Qt::KeyboardModifiers modifiers) const;
  std::multiset<Combination> grabbed() const;

 private:
  struct Entry {
    Combination combination;
    std::function<void()> onRelease;
    bool active = false;
  };
  HotkeyId nextId_ = 1;
  std::map<HotkeyId, Entry> entries_;
  std::set<Combination> takenByOthers_;
  std::map<quint32, Qt::Key> scanCodes_;
  std::optional<Qt::Key> pressedKey_;
  std::set<HotkeyId> pressedIds_;
};

}  // namespace vm
