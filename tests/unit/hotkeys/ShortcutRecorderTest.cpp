// The recorder control: click, press a combination, and the name's shortcut changes at once.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"
#include "core/Preferences.h"
#include "widgets/ShortcutRecorder.h"
#include "platform/fake/FakeHotkeys.h"

namespace {

using vm::HotkeyNames::toggleHistory;
using vm::KeyboardShortcut;

const Qt::KeyboardModifiers kCtrlSuper = Qt::ControlModifier | Qt::MetaModifier;

class ShortcutRecorderTest : public ::testing::Test {
 protected:
  // Must stay above shortcuts, whose initialiser uses it.
  std::shared_ptr<vm::FakeHotkeys> fake = std::make_shared<vm::FakeHotkeys>();
  vm::KeyboardShortcuts shortcuts{vm::Preferences::shared(), fake};
  int fired = 0;

  void SetUp() override {
    // This is the only handler registered, so the fake holds one grab while the name has a
    // shortcut and none after it is cleared.
    shortcuts.onKeyUp(toggleHistory(), [this] { ++fired; });
  }
};

// The scan code matters only where the recorder has to find the key's unshifted meaning; the other
// cases leave it at 0.
struct Press {
  int key;
  Qt::KeyboardModifiers modifiers;
  quint32 scanCode = 0;
};

TEST_F(ShortcutRecorderTest, KeysWhileRecording) {
  const std::optional<KeyboardShortcut> unchanged = toggleHistory().defaultShortcut;
  // A result of nullopt means the shortcut was cleared, while unchanged means recording left it
  // alone. Tab has its own case because Qt widgets normally use it to move the focus.
  const struct {
    const char* name;
    std::vector<Press> presses;
    bool stillRecording;
    std::optional<KeyboardShortcut> result;
    const char* shown;
  } cases[] = {
      {"a combination is stored", {{Qt::Key_B, Qt::ControlModifier | Qt::AltModifier}}, false,
       KeyboardShortcut(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier), "Ctrl+Alt+B"},
      {"the key without shift is recorded",
       {{Qt::Key_ParenLeft, Qt::AltModifier | Qt::ShiftModifier, 18}}, false,
       KeyboardShortcut(Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier), "Alt+Shift+9"},
      {"escape cancels", {{Qt::Key_Escape, Qt::NoModifier}}, false, unchanged, "Super+Ctrl+H"},
      {"backspace clears", {{Qt::Key_Backspace, Qt::NoModifier}}, false, std::nullopt,
       "Record Shortcut"},
      {"delete clears", {{Qt::Key_Delete, Qt::NoModifier}}, false, std::nullopt, "Record Shortcut"},
      {"modifiers alone keep listening",
       {{Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Meta, kCtrlSuper}}, true, unchanged,
       "Press Shortcut"},
      {"a plain letter is refused, then a combination taken",
       {{Qt::Key_J, Qt::NoModifier}, {Qt::Key_J, Qt::MetaModifier}}, false,
       KeyboardShortcut(Qt::Key_J, Qt::MetaModifier), "Super+J"},
      {"tab is a key like any other", {{Qt::Key_Tab, Qt::MetaModifier}}, false,
       KeyboardShortcut(Qt::Key_Tab, Qt::MetaModifier), "Super+Tab"},
  };
  // Alt+Shift with the 9 key arrives as Key_ParenLeft. The fake maps scan code 18 to Key_9, so the
  // recorder can store Alt+Shift+9 instead of the shifted symbol.
  fake->setUnmodifiedKey(18, Qt::Key_9);
  for (const auto& c : cases) {
    // The cases share one KeyboardShortcuts, so each starts by undoing what the previous one
    // recorded or cleared.
    shortcuts.setShortcut(toggleHistory(), *unchanged);
    vm::ShortcutRecorder recorder(toggleHistory(), nullptr, shortcuts);
    recorder.show();
    EXPECT_EQ(recorder.text(), QString::fromUtf8("Super+Ctrl+H")) << c.name;
    QTest::mouseClick(&recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder.isRecording()) << c.name;
    EXPECT_TRUE(fake->grabbed().empty()) << c.name << ": running hotkeys are paused";
    for (const Press& p : c.presses) {
      // Built by hand because QTest::keyClick offers no way to give a native scan code. sendEvent
      // delivers at once, so the checks need no event loop.
      QKeyEvent event(QEvent::KeyPress, p.key, p.modifiers, p.scanCode, 0, 0);
      QCoreApplication::sendEvent(&recorder, &event);
    }
    EXPECT_EQ(recorder.isRecording(), c.stillRecording) << c.name;
    EXPECT_EQ(shortcuts.shortcut(toggleHistory()), c.result) << c.name;
    EXPECT_EQ(recorder.text(), QString::fromUtf8(c.shown)) << c.name;
    // Ends the modifiers-only case, which is still listening. In the other cases recording is
    // already over, and the call must not disturb the result.
    recorder.cancelRecording();
    EXPECT_EQ(fake->grabbed().size(), c.result ? 1u : 0u) << c.name << ": resumed";
  }
}

TEST_F(ShortcutRecorderTest, RecordedShortcutFiresTheRegisteredHandler) {
  vm::ShortcutRecorder recorder(toggleHistory(), nullptr, shortcuts);
  recorder.show();
  QTest::mouseClick(&recorder, Qt::LeftButton);
  QTest::keyClick(&recorder, Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier);
  fake->tap(Qt::Key_H, kCtrlSuper);
  // The old combination has to be dead before the new one is tried, which shows the registration
  // moved rather than doubled.
  EXPECT_EQ(fired, 0);
  fake->tap(Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(fired, 1);
}

TEST_F(ShortcutRecorderTest, FollowsChangesMadeElsewhere) {
  vm::ShortcutRecorder recorder(toggleHistory(), nullptr, shortcuts);
  // The recorder is never clicked here; its text has to follow the shared shortcuts object by
  // itself.
  shortcuts.clearShortcut(toggleHistory());
  EXPECT_EQ(recorder.text(), vm::ShortcutRecorder::emptyText());
  shortcuts.setShortcut(toggleHistory(), KeyboardShortcut(Qt::Key_Y, kCtrlSuper));
  EXPECT_EQ(recorder.text(), QString::fromUtf8("Super+Ctrl+Y"));
}

}  // namespace
