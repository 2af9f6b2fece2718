// The shortcut value: its display text, its stored form and which key presses may become one.
#include <gtest/gtest.h>

#include "core/HotkeyNames.h"
#include "core/KeyboardShortcut.h"

using vm::KeyboardShortcut;

namespace {

// Qt's MetaModifier is the key that the display text calls "Super" and the stored form "super".
const Qt::KeyboardModifiers kCtrlSuper = Qt::ControlModifier | Qt::MetaModifier;

struct DisplayCase {
  const char* name;
  KeyboardShortcut shortcut;
  const char* text;
};

TEST(KeyboardShortcut, DisplayText) {
  // Modifiers are always written as Super, Ctrl, Alt, Shift, whatever order the flags are combined
  // in. The key code for a small p differs from Qt::Key_P, yet it must show as P. The keypad flag
  // tells where a key sits and is left out of the text.
  const DisplayCase cases[] = {
      {"default of the mode switch", {Qt::Key_A, kCtrlSuper}, "Super+Ctrl+A"},
      {"alt and shift with a digit", {Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier}, "Alt+Shift+9"},
      {"all four in reading order",
       {Qt::Key_B, Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier},
       "Super+Ctrl+Alt+Shift+B"},
      {"lower-case letter shows upper case", {Qt::Key(u'p'), kCtrlSuper}, "Super+Ctrl+P"},
      {"function key alone", {Qt::Key_F5, Qt::NoModifier}, "F5"},
      {"function key", {Qt::Key_F5, Qt::MetaModifier}, "Super+F5"},
      {"named key", {Qt::Key_Space, Qt::ControlModifier}, "Ctrl+Space"},
      {"punctuation", {Qt::Key_Comma, Qt::ControlModifier}, "Ctrl+,"},
      {"keypad flag is not a modifier", {Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier}, "Ctrl+1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.shortcut.displayText(), QString::fromUtf8(c.text)) << c.name;
  }
}

TEST(KeyboardShortcut, StoredFormRoundTrips) {
  // JSON arrays compare in order, so this also fixes "ctrl" before "super" in the stored list, the
  // reverse of the display text.
  EXPECT_EQ(KeyboardShortcut(Qt::Key_P, kCtrlSuper).toJson(),
            nlohmann::json::parse(R"({"key": "P", "modifiers": ["ctrl", "super"]})"));
  // The keys are ones whose names could be lost on the way: a plus, which also joins the parts of
  // a shortcut's text, a comma, which separates sequences in Qt, a letter outside ASCII, and keys
  // stored by a word such as Space.
  const KeyboardShortcut shortcuts[] = {
      {Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier},
      {Qt::Key_F12, Qt::ControlModifier},
      {Qt::Key_Space, Qt::MetaModifier},
      {Qt::Key_Comma, Qt::ControlModifier},
      {Qt::Key_Plus, Qt::ControlModifier},
      {Qt::Key_Adiaeresis, Qt::AltModifier},
      {Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier},
  };
  for (const auto& shortcut : shortcuts) {
    auto back = KeyboardShortcut::fromJson(shortcut.toJson());
    // This has to stop the test, because the next line reads the value and an empty optional has
    // none.
    ASSERT_TRUE(back.has_value()) << shortcut.toJson().dump();
    EXPECT_EQ(*back, shortcut) << shortcut.toJson().dump();
  }
}

TEST(KeyboardShortcut, UnreadableStoredFormsAreRejected) {
  const struct {
    const char* name;
    const char* json;
  } cases[] = {
      {"not an object", R"("Ctrl+Super+P")"},
      {"null", "null"},
      {"no key", R"({"modifiers": ["ctrl"]})"},
      {"key not text", R"({"key": 80, "modifiers": ["ctrl"]})"},
      {"empty key", R"({"key": "", "modifiers": ["ctrl"]})"},
      {"unknown key name", R"({"key": "Banana", "modifiers": ["ctrl"]})"},
      {"combination as the key", R"({"key": "Ctrl+P", "modifiers": ["ctrl"]})"},
      {"modifier key as the key", R"({"key": "Shift", "modifiers": ["ctrl"]})"},
      {"no modifier list", R"({"key": "P"})"},
      {"unknown modifier", R"({"key": "P", "modifiers": ["hyper"]})"},
      {"modifier not text", R"({"key": "P", "modifiers": [4]})"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(KeyboardShortcut::fromJson(nlohmann::json::parse(c.json)).has_value()) << c.name;
  }
}

TEST(KeyboardShortcut, WhichKeyPressesBecomeShortcuts) {
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool accepted;
  } cases[] = {
      {"control and super with a letter", Qt::Key_P, kCtrlSuper, true},
      {"option and shift with a digit", Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier, true},
      {"letter alone", Qt::Key_P, Qt::NoModifier, false},
      {"shift alone with a letter", Qt::Key_P, Qt::ShiftModifier, false},
      {"function key alone", Qt::Key_F5, Qt::NoModifier, true},
      {"modifier key alone", Qt::Key_Control, Qt::ControlModifier, false},
      {"super key alone", Qt::Key_Super_L, Qt::MetaModifier, false},
      {"unknown key", Qt::Key_unknown, Qt::ControlModifier, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyboardShortcut::fromKeyPress(c.key, c.modifiers).has_value(), c.accepted) << c.name;
  }
}

TEST(HotkeyNames, FiveNamesWithCommandControlDefaults) {
  const struct {
    const vm::ShortcutName& name;
    const char* rawName;
    Qt::Key key;
    const char* text;
  } cases[] = {
      {vm::HotkeyNames::toggleOverlay(), "toggleOverlay", Qt::Key_P, "Super+Ctrl+P"},
      {vm::HotkeyNames::toggleRecording(), "toggleRecording", Qt::Key_R, "Super+Ctrl+R"},
      {vm::HotkeyNames::toggleHistory(), "toggleHistory", Qt::Key_H, "Super+Ctrl+H"},
      {vm::HotkeyNames::togglePresentDraw(), "togglePresentDraw", Qt::Key_D, "Super+Ctrl+D"},
      {vm::HotkeyNames::togglePresentMode(), "togglePresentMode", Qt::Key_A, "Super+Ctrl+A"},
  };
  auto all = vm::HotkeyNames::all();
  // The sizes must match before the loop, which uses one index for both lists and would read past
  // the end of the table if all() had grown.
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < all.size(); ++i) {
    const auto& c = cases[i];
    // Comparing by position makes the order of all() part of what is checked, not just its
    // contents.
    EXPECT_EQ(all[i].rawName, c.name.rawName) << "registration order, row " << i;
    EXPECT_EQ(c.name.rawName, QString::fromLatin1(c.rawName));
    ASSERT_TRUE(c.name.defaultShortcut.has_value()) << c.rawName;
    EXPECT_EQ(*c.name.defaultShortcut, KeyboardShortcut(c.key, kCtrlSuper)) << c.rawName;
    EXPECT_EQ(c.name.defaultShortcut->displayText(), QString::fromUtf8(c.text)) << c.rawName;
  }
}

}  // namespace
