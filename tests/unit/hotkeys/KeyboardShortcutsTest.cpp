// Shortcuts by name over the fake hotkeys: defaults on first start, what the preferences keep,
// clearing, re-recording, release-only firing and combinations taken by other applications.
#include <gtest/gtest.h>

#include <QDir>

#include <map>

#include "TestEnvironment.h"
#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "platform/fake/FakeHotkeys.h"

namespace {

using vm::HotkeyNames::toggleHistory;
using vm::HotkeyNames::toggleOverlay;
using vm::HotkeyNames::togglePresentMode;
using vm::KeyboardShortcut;
using vm::KeyboardShortcuts;
using json = nlohmann::json;

// Qt reports the Super key as MetaModifier on Linux, so this pair is what appears as Super+Ctrl in
// display texts. The first test requires every default combination to use it.
const Qt::KeyboardModifiers kCtrlSuper = Qt::ControlModifier | Qt::MetaModifier;

// Reads the preferences directly instead of asking KeyboardShortcuts, so it sees what a later
// start would load. An absent entry gives nullopt, while a cleared shortcut is a present JSON
// null; the tests depend on telling the two apart.
std::optional<json> storedEntry(const vm::ShortcutName& name) {
  return vm::Preferences::shared().value(KeyboardShortcuts::preferenceKey(name.rawName));
}

class KeyboardShortcutsTest : public ::testing::Test {
 protected:
  // Declared before shortcuts because members are initialised in declaration order and the next
  // initialiser passes this pointer on.
  std::shared_ptr<vm::FakeHotkeys> fake = std::make_shared<vm::FakeHotkeys>();
  std::unique_ptr<KeyboardShortcuts> shortcuts = std::make_unique<KeyboardShortcuts>(vm::Preferences::shared(), fake);
  // Counts handler runs by raw name. Reading a count with fired[...] inserts a zero entry, so a
  // check that the map is empty has to come before such a read.
  std::map<QString, int> fired;

  // Registers a counting handler for every name, as the shell does at start-up.
  void registerAll() {
    for (const auto& name : vm::HotkeyNames::all()) {
      // The handler runs long after the loop has moved on, so it captures its own copy of the name
      // rather than the loop's reference.
      QString raw = name.rawName;
      shortcuts->onKeyUp(name, [this, raw] { ++fired[raw]; });
    }
  }
  // A new process on the same preferences.
  void restart() {
    // The old object goes first, so two instances never work on the same preferences together. The
    // fresh fake holds no grabs from the previous run, and handlers must be registered again
    // afterwards.
    shortcuts.reset();
    fake = std::make_shared<vm::FakeHotkeys>();
    shortcuts = std::make_unique<KeyboardShortcuts>(vm::Preferences::shared(), fake);
    fired.clear();
  }
};

TEST_F(KeyboardShortcutsTest, FirstStartStoresEveryDefaultAndActivatesIt) {
  registerAll();
  for (const auto& name : vm::HotkeyNames::all()) {
    // The default is dereferenced unchecked, so each name in HotkeyNames::all() must have one.
    EXPECT_EQ(storedEntry(name), name.defaultShortcut->toJson()) << name.rawName.toStdString();
    EXPECT_TRUE(fake->isGrabbed(name.defaultShortcut->key, kCtrlSuper)) << name.rawName.toStdString();
  }
  EXPECT_EQ(fake->grabbed().size(), 5u);
  fake->tap(Qt::Key_P, kCtrlSuper);
  // Comparing the whole map also proves that no other name's handler ran.
  EXPECT_EQ(fired, (std::map<QString, int>{{"toggleOverlay", 1}}));
}

TEST_F(KeyboardShortcutsTest, DeclaringKeepsWhatThePreferencesHold) {
  const auto recorded = KeyboardShortcut(Qt::Key_B, Qt::AltModifier).toJson();
  // before is what the preferences hold when the name is declared: nullopt means no entry at all,
  // json(nullptr) means an entry holding null. Only a missing or unreadable entry is replaced by
  // the default.
  const struct {
    const char* name;
    std::optional<json> before;
    json after;
    std::optional<QString> current;
  } cases[] = {
      {"never set: the default", std::nullopt, toggleOverlay().defaultShortcut->toJson(), "Super+Ctrl+P"},
      {"recorded by the person", recorded, recorded, "Alt+B"},
      {"cleared by the person", json(nullptr), json(nullptr), std::nullopt},
      {"unreadable entry: the default", json("Ctrl+P"), toggleOverlay().defaultShortcut->toJson(),
       "Super+Ctrl+P"},
  };
  for (const auto& c : cases) {
    std::string key = KeyboardShortcuts::preferenceKey(toggleOverlay().rawName);
    if (c.before) vm::Preferences::shared().setValue(key, *c.before);
    else vm::Preferences::shared().remove(key);
    // The same object declares the same name once per case, so declaring has to read the entry
    // again instead of keeping the previous case's shortcut.
    shortcuts->declare(toggleOverlay());
    EXPECT_EQ(storedEntry(toggleOverlay()), c.after) << c.name;
    EXPECT_EQ(shortcuts->displayText(toggleOverlay()), c.current) << c.name;
  }
}

TEST_F(KeyboardShortcutsTest, ClearedShortcutStaysClearedAfterRestart) {
  registerAll();
  ASSERT_TRUE(shortcuts->clearShortcut(toggleHistory()));
  EXPECT_FALSE(fake->isGrabbed(Qt::Key_H, kCtrlSuper)) << "takes effect at once";
  // The null marks the name as cleared. If the entry were removed instead, the next start would
  // look like a first one and store the default again.
  EXPECT_EQ(storedEntry(toggleHistory()), json(nullptr));

  restart();
  registerAll();
  EXPECT_FALSE(shortcuts->shortcut(toggleHistory()).has_value());
  EXPECT_FALSE(shortcuts->displayText(toggleHistory()).has_value());
  EXPECT_FALSE(fake->isGrabbed(Qt::Key_H, kCtrlSuper));
  fake->tap(Qt::Key_H, kCtrlSuper);
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(fake->grabbed().size(), 4u);
}

TEST_F(KeyboardShortcutsTest, ClearingANameWithoutDefaultRemovesItsEntry) {
  const vm::ShortcutName custom{"customName", std::nullopt};
  shortcuts->declare(custom);
  EXPECT_FALSE(storedEntry(custom).has_value()) << "nothing to store without a default";
  ASSERT_TRUE(shortcuts->setShortcut(custom, KeyboardShortcut(Qt::Key_K, Qt::ControlModifier)));
  EXPECT_TRUE(storedEntry(custom).has_value());
  // With no default that could come back, clearing can drop the entry rather than store a null.
  ASSERT_TRUE(shortcuts->clearShortcut(custom));
  EXPECT_FALSE(storedEntry(custom).has_value());
  EXPECT_FALSE(shortcuts->shortcut(custom).has_value());
}

TEST_F(KeyboardShortcutsTest, RecordedShortcutMovesTheRegistrationAtOnce) {
  registerAll();
  QStringList changed;
  QObject::connect(shortcuts.get(), &KeyboardShortcuts::shortcutChanged,
                   [&](const QString& raw) { changed << raw; });
  const KeyboardShortcut b(Qt::Key_B, kCtrlSuper);
  ASSERT_TRUE(shortcuts->setShortcut(togglePresentMode(), b));
  // Equality with a one-element list means the signal came exactly once, for this name only.
  EXPECT_EQ(changed, QStringList{"togglePresentMode"});
  EXPECT_EQ(shortcuts->displayText(togglePresentMode()), QString::fromUtf8("Super+Ctrl+B"));
  EXPECT_FALSE(fake->isGrabbed(Qt::Key_A, kCtrlSuper));
  fake->tap(Qt::Key_A, kCtrlSuper);
  // Checked before the count is read below, since that read would add an entry.
  EXPECT_TRUE(fired.empty());
  fake->tap(Qt::Key_B, kCtrlSuper);
  EXPECT_EQ(fired["togglePresentMode"], 1);

  restart();
  registerAll();
  EXPECT_EQ(shortcuts->shortcut(togglePresentMode()), b) << "kept between runs";
}

TEST_F(KeyboardShortcutsTest, HandlerRunsOnReleaseOncePerPress) {
  registerAll();
  fake->press(Qt::Key_P, kCtrlSuper);
  // Two presses followed by one release must count as one run.
  fake->press(Qt::Key_P, kCtrlSuper);  // the key repeats while held
  EXPECT_EQ(fired["toggleOverlay"], 0) << "nothing while the key is down";
  fake->release(Qt::Key_P);
  EXPECT_EQ(fired["toggleOverlay"], 1);
  fake->tap(Qt::Key_P, kCtrlSuper);
  EXPECT_EQ(fired["toggleOverlay"], 2);
}

TEST_F(KeyboardShortcutsTest, CombinationTakenByAnotherApplicationIsReportedAndLogged) {
  // The combination has to be taken, and the log capture started, before registerAll, because the
  // failed grab and its log line happen during registration.
  fake->takeByOtherApplication(Qt::Key_P, kCtrlSuper);
  vm::LogCapture log;
  registerAll();
  ASSERT_TRUE(shortcuts->registrationError("toggleOverlay").has_value());
  EXPECT_TRUE(log.contains(QString::fromUtf8(
      "glimmerpad: hotkey toggleOverlay (Super+Ctrl+P) is not available: taken by another application")))
      << log.lines().join('\n').toStdString();
  EXPECT_FALSE(shortcuts->registrationError("toggleRecording").has_value());
  fake->tap(Qt::Key_R, kCtrlSuper);
  EXPECT_EQ(fired["toggleRecording"], 1) << "the other names still work";

  // Recording a free combination for the name makes it work and clears the report.
  ASSERT_TRUE(shortcuts->setShortcut(toggleOverlay(), KeyboardShortcut(Qt::Key_O, kCtrlSuper)));
  EXPECT_FALSE(shortcuts->registrationError("toggleOverlay").has_value());
  fake->tap(Qt::Key_O, kCtrlSuper);
  EXPECT_EQ(fired["toggleOverlay"], 1);
}

TEST_F(KeyboardShortcutsTest, UnwritablePreferencesChangeNothing) {
  registerAll();
  // The preferences folder is a file: nothing can be written.
  QString folder = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/glimmerpad";
  // The defaults were stored and grabbed while writing still worked. The folder must be gone
  // before a file can take its path, and the assertions stop the test if either step fails.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  ASSERT_TRUE(glimmerpad_test::writeFile(folder, "not a folder"));
  EXPECT_FALSE(shortcuts->setShortcut(toggleOverlay(), KeyboardShortcut(Qt::Key_O, kCtrlSuper)));
  EXPECT_FALSE(shortcuts->clearShortcut(toggleOverlay()));
  // A failed write must leave the old grab in place; otherwise the running hotkeys and the stored
  // ones would differ.
  EXPECT_TRUE(fake->isGrabbed(Qt::Key_P, kCtrlSuper));
  EXPECT_FALSE(fake->isGrabbed(Qt::Key_O, kCtrlSuper));
}

TEST_F(KeyboardShortcutsTest, CombinationWithoutAStorableKeyIsRefused) {
  registerAll();
  EXPECT_FALSE(shortcuts->setShortcut(toggleOverlay(), KeyboardShortcut(Qt::Key_unknown, kCtrlSuper)));
  EXPECT_EQ(storedEntry(toggleOverlay()), toggleOverlay().defaultShortcut->toJson());
  EXPECT_TRUE(fake->isGrabbed(Qt::Key_P, kCtrlSuper));
}

TEST_F(KeyboardShortcutsTest, PausingReleasesEveryGrabUntilResumed) {
  registerAll();
  shortcuts->setPaused(true);
  EXPECT_TRUE(fake->grabbed().empty());
  fake->tap(Qt::Key_P, kCtrlSuper);
  EXPECT_TRUE(fired.empty());
  // Handlers survive the pause: nothing is registered again here, yet the tap below reaches the
  // handler.
  shortcuts->setPaused(false);
  EXPECT_EQ(fake->grabbed().size(), 5u);
  fake->tap(Qt::Key_P, kCtrlSuper);
  EXPECT_EQ(fired["toggleOverlay"], 1);
}

}  // namespace
