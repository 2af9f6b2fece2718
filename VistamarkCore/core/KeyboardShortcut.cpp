/*
 * Turns key combinations into display text and a JSON form and back, and decides which key presses
 * may become shortcuts. The constructor drops modifiers outside the four it knows and folds
 * letters to upper case, so combinations built through it compare equal whichever case was given.
 * keyText and keyFromText work as a pair, and fromJson relies on them to refuse a key that would
 * not read back.
 */
#include "core/KeyboardShortcut.h"

#include <QKeySequence>

#include <array>
#include <string>

#include "core/PlatformStrings.h"

namespace vm {
namespace {

const Qt::KeyboardModifiers kShortcutModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;

// Display order and stored names of the modifiers.
struct ModifierEntry {
  Qt::KeyboardModifier flag;
  const char* storedName;
};
const std::array<ModifierEntry, 4> kModifiers{{
    {Qt::ControlModifier, "ctrl"},
    {Qt::AltModifier, "alt"},
    {Qt::ShiftModifier, "shift"},
    {Qt::MetaModifier, "super"},
}};

// Code 0 and Key_unknown count as modifiers here, so a press that carries no usable key is refused
// by the same test.
bool isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Shift:
    case Qt::Key_Meta: case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch: case Qt::Key_unknown: case 0:
      return true;
    default:
      return false;
  }
}

bool isFunctionKey(int key) { return key >= Qt::Key_F1 && key <= Qt::Key_F35; }

// Printable keys show their character; the others the name Qt gives them ("F5", "Space").
QString keyText(Qt::Key key) {
  // The range starts above 0x20, so the space bar falls through to Qt and is stored as "Space"
  // rather than as a blank.
  if ((key > 0x20 && key < 0x7f) || (key >= 0xa0 && key <= 0xff)) return QChar(key).toUpper();
  return QKeySequence(key).toString(QKeySequence::PortableText);
}

std::optional<Qt::Key> keyFromText(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  // One printable character is the key itself ("+" and "," mean something else to Qt's parser).
  if (text.size() == 1) {
    // Upper-casing can leave the accepted range: "p" becomes Qt::Key_P, but "ÿ" becomes U+0178 and
    // is refused.
    char16_t c = text.at(0).toUpper().unicode();
    if ((c > 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff)) return Qt::Key(c);
    return std::nullopt;
  }
  QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
  if (seq.count() != 1) return std::nullopt;
  QKeyCombination combination = seq[0];
  // Modifiers are stored in a list of their own, so "F5" passes as key text while "Ctrl+F5" is
  // refused.
  if (combination.keyboardModifiers() != Qt::NoModifier) return std::nullopt;
  Qt::Key key = combination.key();
  if (isModifierKey(key)) return std::nullopt;
  // Qt parses some texts it never prints; keep only keys that read back as themselves.
  if (keyText(key) != text) return std::nullopt;
  return key;
}

}  // namespace

KeyboardShortcut::KeyboardShortcut(Qt::Key k, Qt::KeyboardModifiers m)
    : key(k), modifiers(m & kShortcutModifiers) {
  // Letters are kept upper case whichever case the caller used.
  if (key >= 'a' && key <= 'z') key = Qt::Key(key - 'a' + 'A');
}

QString KeyboardShortcut::displayText() const {
  return PlatformStrings::keyCombination(modifiers, keyText(key));
}

nlohmann::json KeyboardShortcut::toJson() const {
  nlohmann::json mods = nlohmann::json::array();
  for (const auto& entry : kModifiers) {
    if (modifiers.testFlag(entry.flag)) mods.push_back(entry.storedName);
  }
  return {{"key", keyText(key).toStdString()}, {"modifiers", mods}};
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto keyIt = value.find("key");
  auto modsIt = value.find("modifiers");
  if (keyIt == value.end() || !keyIt->is_string()) return std::nullopt;
  if (modsIt == value.end() || !modsIt->is_array()) return std::nullopt;
  auto key = keyFromText(QString::fromStdString(keyIt->get<std::string>()));
  if (!key) return std::nullopt;
  // An empty list is accepted and a repeated name just sets its flag again, but one unknown name
  // refuses the whole combination.
  Qt::KeyboardModifiers mods;
  for (const auto& item : *modsIt) {
    if (!item.is_string()) return std::nullopt;
    bool known = false;
    for (const auto& entry : kModifiers) {
      if (item.get<std::string>() == entry.storedName) {
        mods |= entry.flag;
        known = true;
      }
    }
    if (!known) return std::nullopt;
  }
  return KeyboardShortcut(*key, mods);
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromKeyPress(int key,
                                                               Qt::KeyboardModifiers modifiers) {
  if (isModifierKey(key)) return std::nullopt;
  // A key without text would have no stored form to read back.
  if (keyText(Qt::Key(key)).isEmpty()) return std::nullopt;
  Qt::KeyboardModifiers mods = modifiers & kShortcutModifiers;
  // Shift does not count: Shift+P is refused, while Shift+F5 passes as a function key.
  bool hasCommandLike = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!hasCommandLike && !isFunctionKey(key)) return std::nullopt;
  return KeyboardShortcut(Qt::Key(key), mods);
}

}  // namespace vm
