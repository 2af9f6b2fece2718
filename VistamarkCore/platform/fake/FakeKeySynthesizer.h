#pragma once
// A keyboard that records synthesised keys by name ("down Control_L", "up v") and lets tests
// say which modifiers the person holds and which process has the focus.
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

#include "platform/KeySynthesizer.h"

namespace vm {

class FakeKeySynthesizer : public KeySynthesizer {
 public:
  static std::shared_ptr<FakeKeySynthesizer> install() {
    auto keys = std::make_shared<FakeKeySynthesizer>();
    KeySynthesizer::setShared(keys);
    return keys;
  }

  // Key codes of a common PC keyboard.
  static constexpr uint32_t kShiftL = 50, kControlL = 37, kAltL = 64, kSuperL = 133, kV = 55;

  std::vector<uint32_t> heldModifierKeys() override { return held_; }
  std::optional<uint32_t> keycodeForKeysym(uint32_t keysym) override {
    auto it = keysyms_.find(keysym);
    if (it == keysyms_.end()) return std::nullopt;
    return it->second;
  }
  bool sendKey(uint32_t keycode, bool press) override {
    if (failSends_) return false;
    log_.append(QStringLiteral("%1 %2").arg(press ? "down" : "up", nameOf(keycode)));
    if (onKey_) onKey_(keycode, press);
    return true;
  }
  std::optional<int32_t> focusOwnerPid() override { return focus_; }

  void setHeldModifierKeys(std::vector<uint32_t> keys) { held_ = std::move(keys); }
  void setFocusOwnerPid(std::optional<int32_t> pid) { focus_ = pid; }
  void removeKeysym(uint32_t keysym) { keysyms_.erase(keysym); }
  void setFailSends(bool fail) { failSends_ = fail; }
  // Runs after each recorded key (e.g. to move the focus mid-way).
  void setOnKey(std::function<void(uint32_t, bool)> onKey) { onKey_ = std::move(onKey); }
  QStringList log() const { return log_; }
  void clearLog() { log_.clear(); }

 private:
  static QString nameOf(uint32_t keycode) {
    switch (keycode) {
      case kShiftL: return QStringLiteral("Shift_L");
      case kControlL: return QStringLiteral("Control_L");
      case kAltL: return QStringLiteral("Alt_L");
      case kSuperL: return QStringLiteral("Super_L");
      case kV: return QStringLiteral("v");
      default: return QString::number(keycode);
    }
  }

  // X keysyms of the keys above.
  std::map<uint32_t, uint32_t> keysyms_ = {
      {0xffe1, kShiftL}, {0xffe3, kControlL}, {0xffe9, kAltL}, {0xffeb, kSuperL}, {0x0076, kV}};
  std::vector<uint32_t> held_;
  std::optional<int32_t> focus_;
  bool failSends_ = false;
  std::function<void(uint32_t, bool)> onKey_;
  QStringList log_;
};

}  // namespace vm
