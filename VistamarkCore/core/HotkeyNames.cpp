/*
 * Builds the five shortcut names with their default combinations, each on its first call as a
 * function-local static. The references returned therefore stay valid until static destruction at
 * exit, and callers do not depend on the order in which files are initialised. all() copies the
 * five into a new vector, which its caller may change freely.
 */
#include "core/HotkeyNames.h"

namespace vm::HotkeyNames {
namespace {
ShortcutName commandControl(const char* rawName, Qt::Key key) {
  return {QString::fromLatin1(rawName),
          KeyboardShortcut(key, Qt::MetaModifier | Qt::ControlModifier)};
}
}  // namespace

const ShortcutName& toggleOverlay() {
  static const ShortcutName name = commandControl("toggleOverlay", Qt::Key_P);
  return name;
}
const ShortcutName& toggleRecording() {
  static const ShortcutName name = commandControl("toggleRecording", Qt::Key_R);
  return name;
}
const ShortcutName& toggleHistory() {
  static const ShortcutName name = commandControl("toggleHistory", Qt::Key_H);
  return name;
}
const ShortcutName& togglePresentDraw() {
  static const ShortcutName name = commandControl("togglePresentDraw", Qt::Key_D);
  return name;
}
const ShortcutName& togglePresentMode() {
  static const ShortcutName name = commandControl("togglePresentMode", Qt::Key_A);
  return name;
}

std::vector<ShortcutName> all() {
  return {toggleOverlay(), toggleRecording(), toggleHistory(), togglePresentDraw(),
          togglePresentMode()};
}

}  // namespace vm::HotkeyNames
