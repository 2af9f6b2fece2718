/*
 * Keeps registrations in a map by id and plays the keyboard against them. press() notes which
 * active registrations match, and release() of the same key runs their handlers on the calling
 * thread.
 */
#include "platform/fake/FakeHotkeys.h"

#include <vector>

namespace vm {

std::shared_ptr<FakeHotkeys> FakeHotkeys::install() {
  auto fake = std::make_shared<FakeHotkeys>();
  GlobalHotkeys::setShared(fake);
  return fake;
}

// A taken combination still gets an id and an entry, but an inactive one. It stays inactive when
// the other application lets go, so the caller must register again.
GlobalHotkeys::Registration FakeHotkeys::registerHotkey(Qt::Key key,
                                                        Qt::KeyboardModifiers modifiers,
                                                        std::function<void()> onRelease) {
  HotkeyId id = nextId_++;
  bool taken = takenByOthers_.count(combination(key, modifiers)) > 0;
  entries_[id] = Entry{combination(key, modifiers), std::move(onRelease), !taken};
  if (taken) return {id, QStringLiteral("taken by another application")};
  return {id, std::nullopt};
}

// While the key is held, this also cancels the pending handler.
void FakeHotkeys::unregisterHotkey(HotkeyId id) {
  entries_.erase(id);
  pressedIds_.erase(id);
}

std::optional<Qt::Key> FakeHotkeys::unmodifiedKey(quint32 nativeScanCode) const {
  auto it = scanCodes_.find(nativeScanCode);
  if (it == scanCodes_.end()) return std::nullopt;
  return it->second;
}

void FakeHotkeys::takeByOtherApplication(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  takenByOthers_.insert(combination(key, modifiers));
}

void FakeHotkeys::releaseByOtherApplication(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  takenByOthers_.erase(combination(key, modifiers));
}

void FakeHotkeys::press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  if (pressedKey_) return;  // a held key repeats: still the same press
  for (const auto& [id, entry] : entries_) {
    if (entry.active && entry.combination == combination(key, modifiers)) pressedIds_.insert(id);
  }
  // A press that matches nothing isn't remembered, so it doesn't block the next one.
  if (!pressedIds_.empty()) pressedKey_ = key;
}

void FakeHotkeys::release(Qt::Key key) {
  // Only the key counts, not the modifiers.
  if (pressedKey_ != key) return;
  std::vector<std::function<void()>> handlers;
  for (HotkeyId id : pressedIds_) {
    auto it = entries_.find(id);
    if (it != entries_.end()) handlers.push_back(it->second.onRelease);
  }
  // State is cleared and handlers are copied before any runs, so a handler may register,
  // unregister or press again.
  pressedKey_.reset();
  pressedIds_.clear();
  for (auto& handler : handlers) handler();
}

bool FakeHotkeys::isGrabbed(Qt::Key key, Qt::KeyboardModifiers modifiers) const {
  for (const auto& [id, entry] : entries_) {
    if (entry.active && entry.combination == combination(key, modifiers)) return true;
  }
  return false;
}

// Two active registrations of one combination appear twice.
std::multiset<FakeHotkeys::Combination> FakeHotkeys::grabbed() const {
  std::multiset<Combination> out;
  for (const auto& [id, entry] : entries_) {
    if (entry.active) out.insert(entry.combination);
  }
  return out;
}

}  // namespace vm
