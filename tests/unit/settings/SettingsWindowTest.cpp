// The Settings window over fake parts: one window at a time, a fresh form per window, the tabs'
// controls wired to the form, a re-recorded hotkey that cannot be grabbed, and a picture of
// every tab in build/artifacts.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "DesktopPalettes.h"
#include "SettingsFixture.h"
#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"
#include "core/Preferences.h"
#include "widgets/ShortcutRecorder.h"
#include "platform/fake/FakeHotkeys.h"
#include "settings/GeneralTab.h"
#include "settings/SettingsManager.h"
#include "settings/SettingsWindow.h"
#include "ReadableLabels.h"
#include <QStyle>
#include "settings/StorageTab.h"

namespace settings_test {
namespace {

using glimmerpad_test::waitUntil;
using glimmerpad_test::writeFile;

// Runs the Settings window through a SettingsManager over fake hotkeys and prompts, with the
// preferences and storage reached through their shared objects. Each test opens the window, finds
// a control by object name or through a tab, acts on it, and reads the outcome back from the form,
// the preferences, the row's conflict text or the hotkeys that fired. State a window reads on
// opening has to be set before open(). The shortcuts are handed to the manager by reference, so
// TearDown drops the manager while they still exist.
class SettingsWindowTest : public SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    // The test keeps a share of the same fake that KeyboardShortcuts registers with, so a tap here
    // travels the path of a real key press to the handlers below.
    hotkeys = std::make_shared<vm::FakeHotkeys>();
    shortcuts = std::make_unique<vm::KeyboardShortcuts>(vm::Preferences::shared(), hotkeys);
    for (const auto& name : vm::HotkeyNames::all()) {
      // The raw name is copied into the handler, which outlives the loop's reference. A tap of a
      // registered combination thus appends one name, and a tap that reaches no handler leaves the
      // list as it was.
      shortcuts->onKeyUp(name, [this, raw = name.rawName] { fired << raw; });
    }
    prompts = std::make_shared<FakePrompts>();
    // The dependencies are passed as a function, so they are gathered when the manager calls it
    // and not at this point.
    manager = std::make_unique<vm::SettingsManager>([this] { return dependencies(); }, prompts, *shortcuts);
  }
  void TearDown() override { manager.reset(); }

  vm::SettingsWindow* open() {
    manager->show();
    return manager->window();
  }
  template <typename T>
  T* find(const QString& name) {
    // Needs an open window, since manager->window() is null after a close. The result is null when
    // no child of type T has that name.
    return manager->window()->findChild<T*>(name);
  }

  std::shared_ptr<vm::FakeHotkeys> hotkeys;
  std::unique_ptr<vm::KeyboardShortcuts> shortcuts;
  std::shared_ptr<FakePrompts> prompts;
  std::unique_ptr<vm::SettingsManager> manager;
  QStringList fired;
};

TEST_F(SettingsWindowTest, ShowFrontsTheOpenWindowAndAClosedOneComesBackFresh) {
  vm::SettingsWindow* window = open();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), "Glimmerpad Settings");
  EXPECT_TRUE(window->form().usageStats().has_value()) << "refreshed when first shown";
  // Tab 3 is chosen because a fresh window starts on tab 0: an index still at 3 after the second
  // show proves that nothing was rebuilt.
  window->tabs()->setCurrentIndex(3);
  window->form().setVideoFps(12);
  manager->show();
  EXPECT_EQ(manager->window(), window);
  EXPECT_EQ(window->tabs()->currentIndex(), 3) << "a second show keeps the form";

  window->close();
  // The window goes away only once the event loop has run. Opening again before window() is null
  // could hand back the closing one.
  ASSERT_TRUE(waitUntil([&] { return manager->window() == nullptr; }));
  // Written past the form, straight to the preferences: the new form can show 45 only by reading
  // them again, not by carrying over the 12 set above.
  prefs().setInt("VideoFps", 45);
  vm::SettingsWindow* again = open();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->tabs()->currentIndex(), 0);
  EXPECT_EQ(again->form().videoFps(), 45) << "a new window reads its state again";
  // Closing Settings as the last visible window must not end the application.
  EXPECT_FALSE(again->testAttribute(Qt::WA_QuitOnClose));
}

TEST_F(SettingsWindowTest, ARecordedHotkeyThatCannotBeGrabbedKeepsTheOldOne) {
  open();
  auto* recorder = find<vm::ShortcutRecorder>("recorder-toggleHistory");
  ASSERT_TRUE(recorder);
  const auto history = vm::HotkeyNames::toggleHistory();
  // Copied before recording, because afterwards shortcut() returns the new combination and the old
  // one could no longer be tapped.
  const auto oldShortcut = *shortcuts->shortcut(history);

  // A free combination: it works at once and the old one no longer does.
  recorder->startRecording();
  QTest::keyClick(recorder, Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier);
  hotkeys->tap(Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier);
  // This tap must add nothing. Were the old combination still registered, the list would hold
  // "toggleHistory" twice.
  hotkeys->tap(oldShortcut.key, oldShortcut.modifiers);
  EXPECT_EQ(fired, QStringList{"toggleHistory"});
  auto* general = manager->window()->generalTab();
  EXPECT_FALSE(general->conflictText("toggleHistory"));

  // A combination another application holds: the working one stays and the row says why.
  hotkeys->takeByOtherApplication(Qt::Key_K, Qt::AltModifier | Qt::ShiftModifier);
  recorder->startRecording();
  QTest::keyClick(recorder, Qt::Key_K, Qt::AltModifier | Qt::ShiftModifier);
  auto now = shortcuts->shortcut(history);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->key, Qt::Key_9);
  // The refusal shows only in the row's text. The hotkey itself has no registration error, because
  // Alt+Shift+9 is registered and working.
  EXPECT_FALSE(shortcuts->registrationError("toggleHistory"));
  auto conflict = general->conflictText("toggleHistory");
  ASSERT_TRUE(conflict);
  EXPECT_EQ(*conflict, "Alt+Shift+K is in use by another application. Kept Alt+Shift+9.");
  // Drops the entry from the first half, so that the next check counts this tap alone.
  fired.clear();
  hotkeys->tap(Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(fired, QStringList{"toggleHistory"});
}

TEST_F(SettingsWindowTest, ACombinationAnotherRowHoldsIsRefusedAndTheOldOneKept) {
  open();
  auto* recorder = find<vm::ShortcutRecorder>("recorder-toggleOverlay");
  ASSERT_TRUE(recorder);
  const Qt::KeyboardModifiers superCtrl = Qt::MetaModifier | Qt::ControlModifier;
  recorder->startRecording();
  QTest::keyClick(recorder, Qt::Key_D, superCtrl);  // what Present / Draw holds
  // A refused combination ends the recording too; the recorder does not stay waiting for another
  // key.
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(shortcuts->shortcut(vm::HotkeyNames::toggleOverlay())->key, Qt::Key_P);
  auto* general = manager->window()->generalTab();
  EXPECT_EQ(general->conflictText("toggleOverlay").value_or("(none)"),
            "Super+Ctrl+D is already used by Present / Draw. Kept Super+Ctrl+P.");
  EXPECT_EQ(recorder->text(), "Super+Ctrl+P");
  hotkeys->tap(Qt::Key_D, superCtrl);
  hotkeys->tap(Qt::Key_P, superCtrl);
  // The order matters: D still reaches its own action and P the row's old one, so the refusal
  // changed neither registration.
  EXPECT_EQ(fired, (QStringList{"togglePresentDraw", "toggleOverlay"})) << "each key still fires one action";

  // The row's own combination, recorded again, is no conflict.
  recorder->startRecording();
  QTest::keyClick(recorder, Qt::Key_P, superCtrl);
  // This also shows that the earlier message about Super+Ctrl+D goes away once a recording is
  // accepted.
  EXPECT_FALSE(general->conflictText("toggleOverlay"));
}

TEST_F(SettingsWindowTest, CombinationsTakenSinceStartUpAreMarkedOnTheirRows) {
  // The hotkeys were first registered in SetUp, when P was still free, so the loss shows only when
  // pausing and resuming registers them anew.
  hotkeys->takeByOtherApplication(Qt::Key_P, Qt::MetaModifier | Qt::ControlModifier);
  shortcuts->setPaused(true);  // registers all five again, as a start-up does
  shortcuts->setPaused(false);
  open();
  auto* general = manager->window()->generalTab();
  // No "Kept …" follows here, unlike after a refused recording: nothing was replaced, and the row
  // has no working combination to fall back on.
  EXPECT_EQ(general->conflictText("toggleOverlay").value_or("(none)"),
            "Super+Ctrl+P is in use by another application.");
  for (const char* free : {"toggleRecording", "toggleHistory", "togglePresentDraw", "togglePresentMode"})
    EXPECT_FALSE(general->conflictText(free)) << free;
}

TEST_F(SettingsWindowTest, StorageButtonsAskFirst) {
  open();
  vm::StorageManager::shared().ensureDirectories();
  QString base = vm::StorageManager::shared().baseDir();
  ASSERT_TRUE(writeFile(base + "/captures/20260101-000000.png", "x"));
  auto* storage = manager->window()->storageTab();

  // The fake answers each question with this flag, so flipping it plays the person declining and
  // then agreeing to the same action.
  prompts->agree = false;
  storage->cleanUpNow();
  EXPECT_EQ(prompts->questions.size(), 1);
  EXPECT_TRUE(QFile::exists(base + "/captures/20260101-000000.png")) << "declined: nothing deleted";
  prompts->agree = true;
  storage->cleanUpNow();
  EXPECT_FALSE(QFile::exists(base + "/captures/20260101-000000.png"));
  // One capture was written above, so the count in the message is 1.
  EXPECT_EQ(find<QLabel>("cleanup-message")->text(), "Deleted 1 item(s)");

  // A folder with someone's captures is only taken when the person agrees.
  QTemporaryDir other;
  ASSERT_TRUE(writeFile(other.filePath("captures/theirs.png"), "x"));
  prompts->chosenDirectory = other.path();
  prompts->agree = false;
  // One method serves both directions: at the default location it takes the chosen folder, and at
  // a custom one it goes back to the default. The button's text follows, "Reset" and then
  // "Change…".
  storage->changeOrResetLocation();
  EXPECT_TRUE(manager->window()->form().isDefaultPath());
  prompts->agree = true;
  storage->changeOrResetLocation();
  EXPECT_FALSE(manager->window()->form().isDefaultPath());
  EXPECT_EQ(find<QPushButton>("change-location")->text(), "Reset");
  storage->changeOrResetLocation();
  EXPECT_EQ(find<QPushButton>("change-location")->text(), "Change…");
}

TEST_F(SettingsWindowTest, DirectSendControlsFollowTheForm) {
  open();
  auto* chat = find<QCheckBox>("send-com.openai.chat");
  ASSERT_TRUE(chat);
  chat->click();
  // The preference lists the apps switched off, so unticking a box adds its identifier.
  EXPECT_EQ(prefs().stringListValue("DirectSendDisabledApps"), QStringList{"com.openai.chat"});

  QToolButton* addButton = nullptr;
  for (auto* button : manager->window()->findChildren<QToolButton*>()) {
    if (button->text() == "Add app…") addButton = button;
  }
  ASSERT_TRUE(addButton);
  // The menu fills its entries on aboutToShow. Invoking the signal directly does that without a
  // popup, which would need closing again.
  QMetaObject::invokeMethod(addButton->menu(), "aboutToShow");
  ASSERT_EQ(addButton->menu()->actions().size(), 1);
  EXPECT_EQ(addButton->menu()->actions().first()->text(), "No other running apps");
  EXPECT_FALSE(addButton->menu()->actions().first()->isEnabled());

  desktop->addApplication({30, QStringLiteral("Editor"), true, "org.editor"});
  // The entries are built afresh each time: the count stays 1 because Editor replaces the disabled
  // placeholder.
  QMetaObject::invokeMethod(addButton->menu(), "aboutToShow");
  ASSERT_EQ(addButton->menu()->actions().size(), 1);
  addButton->menu()->actions().first()->trigger();
  auto* editor = find<QCheckBox>("send-org.editor");
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isChecked());
  find<QToolButton>("remove-org.editor")->click();
  EXPECT_TRUE(waitUntil([&] { return vm::SendTargets::shared().customTargets().empty(); }));
}

TEST_F(SettingsWindowTest, TabOrderFollowsTheRowsTopToBottom) {
  vm::SettingsWindow* window = open();
  QWidget* general = window->generalTab();
  QStringList order;
  QWidget* widget = general;
  // The focus chain is a ring through the whole window, so the walk ends on coming back to the
  // tab; 200 steps bound it if that never happens.
  for (int i = 0; i < 200; ++i) {
    widget = widget->nextInFocusChain();
    if (widget == general) break;
    // The ring also passes widgets outside this tab and ones that Tab skips, which say nothing
    // about the order a person meets.
    if (!general->isAncestorOf(widget) || !(widget->focusPolicy() & Qt::TabFocus)) continue;
    if (auto* recorder = qobject_cast<vm::ShortcutRecorder*>(widget)) order << recorder->objectName();
    if (auto* box = qobject_cast<QCheckBox*>(widget)) order << box->text();
  }
  QStringList expected = {"recorder-toggleOverlay", "recorder-togglePresentDraw", "recorder-togglePresentMode",
                          "recorder-toggleRecording", "recorder-toggleHistory", "Enable Direct Send"};
  // One more than the six expected, so that the last entry checked below is a separate control and
  // not one of those six.
  ASSERT_GE(order.size(), expected.size() + 1);
  EXPECT_EQ(order.mid(0, expected.size()), expected);
  EXPECT_EQ(order.last(), "Launch Glimmerpad at login");
}

// Pictures of the five tabs as a person sees them, with a custom app, the camera on and figures
// in the Storage tab; nothing may be cut off at the default font.
TEST_F(SettingsWindowTest, EveryTabFitsAndIsPictured) {
  endpoint = vm::MCPEndpointInfo{"http://127.0.0.1:47600/mcp", 47600, "t", 1, "0.1.0", "2026-01-01T00:00:00Z"};
  vm::SendTargets::shared().addCustomTarget("Text Editor", "org.gnome.TextEditor");
  prefs().setBool("EnableCamera", true);
  vm::StorageManager::shared().ensureDirectories();
  ASSERT_TRUE(writeFile(vm::StorageManager::shared().capturesDir() + "/one.png", QByteArray(200000, 'x')));
  vm::SettingsWindow* window = open();
  // Runs parallel to the tabs: names[i] is read for every tab, so a new or moved tab needs its
  // name here at the same index.
  const QStringList names = {"general", "recording", "agent", "storage", "support"};
  for (int i = 0; i < window->tabs()->count(); ++i) {
    window->tabs()->setCurrentIndex(i);
    // Lets the layout of the newly shown tab settle; widths read before that may be stale.
    QApplication::processEvents();
    auto* area = qobject_cast<QScrollArea*>(window->tabs()->widget(i));
    ASSERT_TRUE(area);
    // Labels show their whole text: none is narrower than the text needs.
    for (auto* label : area->widget()->findChildren<QLabel*>()) {
      // A wrapping label may rightly be narrower than its size hint, and a hidden one may have no
      // real width yet.
      if (!label->isVisibleTo(area) || label->wordWrap() || label->text().isEmpty()) continue;
      if (label->textFormat() == Qt::RichText || label->inherits("vm::ElidedLabel")) continue;
      // One pixel of slack for rounding: a label that wants 120 passes at 119 and fails at 118.
      EXPECT_GE(label->width(), label->sizeHint().width() - 1) << label->text().toStdString();
    }
    EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width())
        << names[i].toStdString() << " needs a horizontal scroll";
    QImage picture = window->grab().toImage();
    picture.save(glimmerpad_test::artifactsDir() + "/settings-" + names[i] + ".png");
    // A tab taller than its viewport gets a second picture, scrolled to the end, so that its lower
    // rows are seen too.
    if (area->verticalScrollBar()->maximum() > 0) {
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
      QApplication::processEvents();
      window->grab().toImage().save(glimmerpad_test::artifactsDir() + "/settings-" + names[i] + "-end.png");
    }
  }
}

// Captions, hints and statuses of every tab read against the tab they are drawn on, on a light
// and a dark desktop palette (the style's placeholder colour alone is too faint).
TEST_F(SettingsWindowTest, EveryTextOfEveryTabReadsOnLightAndDark) {
  glimmerpad_test::loadTestFonts();
  for (const auto& look : glimmerpad_test::lightAndDarkDesktops()) {
    glimmerpad_test::PaletteScope scope(look.palette);
    // The window is built anew under each palette, so colours it picks while being built come from
    // the look under test.
    manager.reset();
    manager = std::make_unique<vm::SettingsManager>([this] { return dependencies(); }, prompts, *shortcuts);
    vm::SettingsWindow* window = open();
    int measured = 0;
    for (int i = 0; i < window->tabs()->count(); ++i) {
      window->tabs()->setCurrentIndex(i);
      QApplication::processEvents();
      for (const auto& text : glimmerpad_test::labelContrasts(*window)) {
        ++measured;
        EXPECT_TRUE(text.readable()) << look.name << ", tab " << i << ": \"" << text.text << "\" (" << text.pixelSize
                                     << " px) drawn at " << text.drawnWith << ":1, strongest pixel " << text.inked
                                     << ":1 on " << text.background.name().toStdString();
      }
    }
    // Guards against an empty pass: if no labels were found, the loop above would check nothing
    // and still succeed.
    EXPECT_GT(measured, 10) << look.name;
    // The window goes before the palette scope ends with the loop body.
    manager.reset();
  }
}

}  // namespace
}  // namespace settings_test
