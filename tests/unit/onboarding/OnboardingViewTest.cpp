// The wizard's frame and pages on fakes: order, gates, footer buttons and Return, grants arriving,
// optional devices, the agent command, launch at login, key caps and the finish warning.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <thread>

#include "OnboardingFixture.h"
#include "core/StorageManager.h"
#include "core/HotkeyNames.h"
#include "core/PlatformStrings.h"
#include "platform/fake/FakeHotkeys.h"
#include "onboarding/ProgressDots.h"
#include "settings/CommandBox.h"
#include "settings/SettingsLayout.h"

namespace {

using namespace onboarding_test;
using glimmerpad_test::waitUntil;
using vm::OnboardingStep;

// Adds two helpers to the fixture: one sends Return where a user's key press would land, the other
// finds a page button by its text.
class OnboardingViewTest : public OnboardingFixture {
 protected:
  void pressReturn() {
    view->show();
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    // Qt gives key presses to the focused widget, which passes on what it does not handle to its
    // parents. With no focus the view gets the key itself.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
    QTest::keyClick(target, Qt::Key_Return);
  }
  // The text must match exactly. The result is null when the page has no such button, so tests
  // also use it to check that a button is gone.
  QPushButton* pageButton(const QString& text) const {
    for (auto* button : view->page()->findChildren<QPushButton*>()) {
      if (button->text() == text) return button;
    }
    return nullptr;
  }
};

TEST_F(OnboardingViewTest, FooterOffersTheRightForwardButtonOnEveryPage) {
  struct Expect {
    OnboardingStep step;
    bool back;
    const char* forward;
    bool returnPresses;
  };
  // Nothing granted: both permission pages offer an ungated skip that Return never presses.
  const Expect ungranted[] = {
      {OnboardingStep::welcome, false, "Get Started", true},
      {OnboardingStep::screenRecording, true, "Skip for now", false},
      {OnboardingStep::accessibility, true, "Skip for now", false},
      {OnboardingStep::pinBasics, true, "Continue", true},
      {OnboardingStep::spotlightOCR, true, "Continue", true},
      {OnboardingStep::recording, true, "Continue", true},
      {OnboardingStep::presentDraw, true, "Continue", true},
      {OnboardingStep::mcp, true, "Continue", true},
      {OnboardingStep::configs, true, "Continue", true},
      {OnboardingStep::ready, true, "Start using Glimmerpad", true},
  };
  // goTo moves with advance, which ignores the gates, so this one view can walk through both
  // permission pages with nothing granted.
  makeView();
  for (const Expect& e : ungranted) {
    SCOPED_TRACE(vm::OnboardingSteps::rawValue(e.step));
    goTo(e.step);
    EXPECT_EQ(bool(view->backButton()), e.back);
    ASSERT_TRUE(view->forwardButton());
    EXPECT_EQ(view->forwardButton()->text(), e.forward);
    EXPECT_EQ(view->forwardIsDefault(), e.returnPresses);
  }
  // The probes are set before makeView because it calls refreshPermissions on the new view, which
  // is when the grants are read.
  probes->screen = true;
  probes->windows = true;
  makeView();
  for (OnboardingStep step : {OnboardingStep::screenRecording, OnboardingStep::accessibility}) {
    goTo(step);
    EXPECT_EQ(view->forwardButton()->text(), "Continue");
    EXPECT_TRUE(view->forwardIsDefault());
  }
}

// Three ways forward are told apart here: Return presses the forward button only where it is the
// default, goNext obeys the gate, and clicking Skip for now goes past it.
TEST_F(OnboardingViewTest, ReturnMovesOnFromWelcomeButNeverSkipsAPermission) {
  makeView();
  pressReturn();
  ASSERT_EQ(view->step(), OnboardingStep::screenRecording) << "Return presses Get Started";
  pressReturn();
  EXPECT_EQ(view->step(), OnboardingStep::screenRecording) << "Return does not press Skip for now";
  // Not even with the skip button focused.
  view->forwardButton()->setFocus();
  // Return and the keypad's Enter are different keys in Qt, and a focused button could react to
  // either, so both are sent straight to it.
  QTest::keyClick(view->forwardButton(), Qt::Key_Return);
  QTest::keyClick(view->forwardButton(), Qt::Key_Enter);
  EXPECT_EQ(view->step(), OnboardingStep::screenRecording);
  view->goNext();
  EXPECT_EQ(view->step(), OnboardingStep::screenRecording) << "Continue is gated";

  // The grant arrives (a later check): the same place now reads Continue, and Return presses it.
  probes->screen = true;
  // The button text is read right after this call with no waiting, so refreshPermissions must have
  // updated the footer by the time it returns.
  view->refreshPermissions();
  EXPECT_EQ(view->forwardButton()->text(), "Continue");
  pressReturn();
  EXPECT_EQ(view->step(), OnboardingStep::accessibility);
  // Only the screen grant was given, so the second gate still holds: one grant does not open both
  // pages.
  view->goNext();
  EXPECT_EQ(view->step(), OnboardingStep::accessibility);
  view->forwardButton()->click();
  EXPECT_EQ(view->step(), OnboardingStep::pinBasics) << "Skip for now moves on ungated";
}

TEST_F(OnboardingViewTest, BackGoesOneStepAndStopsAtWelcome) {
  makeView();
  view->goBack();
  EXPECT_EQ(view->step(), OnboardingStep::welcome);
  goTo(OnboardingStep::mcp);
  view->backButton()->click();
  EXPECT_EQ(view->step(), OnboardingStep::presentDraw);
  // Walks back from presentDraw to screenRecording, the page after welcome. The first goBack then
  // reaches welcome and the second has nowhere to go.
  goTo(OnboardingStep::screenRecording);
  view->goBack();
  view->goBack();
  EXPECT_EQ(view->step(), OnboardingStep::welcome);
}

TEST_F(OnboardingViewTest, LastButtonEndsTheWizardWithoutMovingAndProgressDotsFollow) {
  makeView();
  auto* dots = view->findChild<vm::ProgressDots*>();
  ASSERT_TRUE(dots);
  goTo(OnboardingStep::pinBasics);
  // The dots count from zero like the raw values: pinBasics is 3 and the last of the ten pages is
  // 9.
  EXPECT_EQ(dots->current(), 3);
  goTo(OnboardingStep::ready);
  EXPECT_EQ(dots->current(), 9);
  view->forwardButton()->click();
  // The finish callback passed in makeView only counts, so the view is still there afterwards and
  // its step can be read.
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(view->step(), OnboardingStep::ready);
  view->advance();
  EXPECT_EQ(finishes, 2) << "one step past the last page also ends it";
}

// A click on Grant Access starts a check whose outcome is waited for, not read at once. A positive
// result changes both page and footer; a refusal changes neither.
TEST_F(OnboardingViewTest, GrantAccessChecksAgainAndTheGrantedPageLosesItsButtons) {
  makeView();
  goTo(OnboardingStep::screenRecording);
  EXPECT_TRUE(pageTexts().contains("Not granted yet"));
  EXPECT_FALSE(pageTexts().contains("Open System Settings\u2026")) << "this desktop has no such page";
  QPushButton* grant = pageButton("Grant Access");
  ASSERT_TRUE(grant);
  // Set before the click, so that the check which the click starts finds the grant.
  probes->screen = true;
  grant->click();
  ASSERT_TRUE(waitUntil([&] { return view->screenRecordingGranted(); }));
  EXPECT_EQ(activations, 1) << "the application comes forward after the check";
  EXPECT_TRUE(pageTexts().contains("Granted"));
  EXPECT_FALSE(pageButton("Grant Access"));
  EXPECT_EQ(view->forwardButton()->text(), "Continue");

  // A refused check leaves the page as it was.
  view->advance();
  // Looked up afresh, since the view has moved to the accessibility page and the earlier pointer
  // belonged to the screen recording page.
  grant = pageButton("Grant Access");
  ASSERT_TRUE(grant);
  grant->click();
  // A refusal sets no grant flag to wait for. The activation count going from 1 to 2 is the sign
  // that this check has ended, and shows that the application comes forward after a refusal too.
  ASSERT_TRUE(waitUntil([&] { return activations == 2; }));
  EXPECT_FALSE(view->accessibilityGranted());
  EXPECT_TRUE(pageButton("Grant Access"));
  EXPECT_EQ(view->forwardButton()->text(), "Skip for now");
}

// The stored preference follows the outcome of the check, not the press: denied leaves it off,
// granted turns it on, and the microphone's setting stays untouched by the camera's.
TEST_F(OnboardingViewTest, OptionalDevicesAreSwitchedOnOnlyWhenGranted) {
  makeView();
  goTo(OnboardingStep::recording);
  vm::StorageManager& storage = vm::StorageManager::shared();
  // The test means something only if the preference starts off, so it stops here otherwise.
  ASSERT_FALSE(storage.enableCamera());
  auto* camera = view->page()->findChild<QPushButton*>("camera-permission");
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->text(), "Enable Camera bubble");

  probes->camera = vm::DeviceAccess::denied;
  camera->click();
  ASSERT_TRUE(waitUntil([&] { return activations == 1; }));
  EXPECT_FALSE(storage.enableCamera()) << "a refused camera stays off";

  probes->camera = vm::DeviceAccess::granted;
  // The button is found again instead of reusing the pointer, because a finished check may have
  // replaced the page.
  view->page()->findChild<QPushButton*>("camera-permission")->click();
  ASSERT_TRUE(waitUntil([&] { return view->cameraGranted(); }));
  EXPECT_TRUE(storage.enableCamera());
  EXPECT_FALSE(storage.enableMic());
  camera = view->page()->findChild<QPushButton*>("camera-permission");
  EXPECT_FALSE(camera->isEnabled());
  EXPECT_EQ(camera->text(), "Camera bubble \u2713");
  auto* mic = view->page()->findChild<QPushButton*>("mic-permission");
  EXPECT_TRUE(mic->isEnabled());
  EXPECT_EQ(mic->text(), "Enable Microphone");
}

// The fixture keeps one login item for the whole test, so its calls add up across both views: true
// on first reaching the finish page, false from the unticked box, true again from the replay.
TEST_F(OnboardingViewTest, LaunchAtLoginIsSwitchedOnOnceAtTheFinishPageOfEachOpening) {
  vm::StorageManager::shared().setHasOnboarded(false);
  makeView();
  goTo(OnboardingStep::configs);
  EXPECT_TRUE(loginItem->calls.isEmpty()) << "untouched before the finish page shows";
  EXPECT_FALSE(vm::StorageManager::shared().hasOnboarded());
  goTo(OnboardingStep::ready);
  EXPECT_EQ(loginItem->calls, (QList<bool>{true}));
  // Recorded with it: quitting now (Ctrl+Q ends the application, the wizard never closes) does
  // not leave an entry that starts the app at login with the wizard still to come.
  EXPECT_TRUE(vm::StorageManager::shared().hasOnboarded());
  // Leaves the finish page and enters it again, then checks the permissions once more. Neither may
  // repeat the call to the login item.
  view->goBack();
  view->advance();
  view->refreshPermissions();
  EXPECT_EQ(loginItem->calls, (QList<bool>{true})) << "coming back applies nothing again";
  auto* box = view->page()->findChild<QCheckBox*>("launch-at-login");
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isChecked());
  box->click();
  EXPECT_EQ(loginItem->calls, (QList<bool>{true, false}));
  view->goBack();
  view->advance();
  EXPECT_FALSE(view->page()->findChild<QCheckBox*>("launch-at-login")->isChecked()) << "the choice is kept";
  EXPECT_EQ(loginItem->calls, (QList<bool>{true, false}));

  // Replaying the setup starts afresh: the finish page switches it on again.
  makeView();
  // makeView has replaced the view, and what the old one remembered went with it, including the
  // unticked choice.
  goTo(OnboardingStep::ready);
  EXPECT_EQ(loginItem->calls, (QList<bool>{true, false, true}));
}

TEST_F(OnboardingViewTest, CopyPutsTheWholeCommandAloneOnTheClipboardAndTheMarkResetsFromTheFirstPress) {
  // Must come before makeView, as dependencies() copies the path when the view is built.
  executablePath = QStringLiteral("/home/a b/it's/glimmerpad");
  makeView();
  goTo(OnboardingStep::mcp);
  // The space and the apostrophe call for shell quoting. The path goes in single quotes, and its
  // apostrophe becomes '\'' (close the quotes, an escaped apostrophe, open them again), so it's
  // turns into it'\''s.
  const QString command = QStringLiteral("claude mcp add --scope user glimmerpad -- '/home/a b/it'\\''s/glimmerpad' --mcp");
  EXPECT_EQ(view->mcpCommand(), command) << "the path pastes as one shell word";
  auto* box = view->page()->findChild<vm::CommandBox*>("mcp-command");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->command(), command);
  auto* footnote = view->page()->findChild<QLabel*>("mcp-footnote");
  ASSERT_TRUE(footnote);
  EXPECT_TRUE(footnote->text().contains("<code>/home/a b/it's/glimmerpad --mcp</code>"))
      << "JSON configuration takes the path as it is: " << footnote->text().toStdString();

  // Gives the clipboard something to lose and makes the first log entry, which mid(1) skips below.
  // What is left must be one clear followed by one text.
  clipboard->setText("something else");
  QElapsedTimer clock;
  // Started before the first press, so the time measured at the end is never shorter than the time
  // the mark has been on.
  clock.start();
  view->page()->findChild<QToolButton*>("copy-command")->click();
  EXPECT_EQ(clipboard->text(), command);
  EXPECT_EQ(clipboard->log().mid(1), (QStringList{"clear", "text " + command}));
  EXPECT_TRUE(view->copied());
  // The second press comes late in the first one's mark; no event is handled in between, so the
  // mark is still on however slowly this machine runs. A timer never fires early: the mark must
  // go before the second press's own reset could have fired, and not before the first's.
  std::this_thread::sleep_for(std::chrono::milliseconds(vm::OnboardingView::kCopiedResetMs * 9 / 10));
  ASSERT_TRUE(view->copied());
  const qint64 secondPress = clock.elapsed();
  view->copyMCPCommand();
  ASSERT_TRUE(waitUntil([&] { return !view->copied(); }, std::chrono::seconds(60)));
  // With a reset time of N, the presses come at about 0 and 0.9 N and the mark should go at about
  // N, which is 0.1 N after the second. Had the second press restarted the wait, the mark would go
  // no sooner than N after it.
  EXPECT_LT(clock.elapsed() - secondPress, vm::OnboardingView::kCopiedResetMs) << "the first press's reset ends the mark";
  EXPECT_GE(clock.elapsed(), vm::OnboardingView::kCopiedResetMs);
}

TEST_F(OnboardingViewTest, PathlessCommandNamesTheProgram) {
  // With no path known, the bare program name takes its place in the command, and it needs no
  // quotes.
  executablePath.reset();
  makeView();
  EXPECT_EQ(view->mcpCommand(), "claude mcp add --scope user glimmerpad -- glimmerpad --mcp");
}

// Permission pages and the finish page are not in the table; goTo passes through them on the way.
// An empty list means that the page shows no key caps.
TEST_F(OnboardingViewTest, KeyCapsShowTheDefaultShortcutsWithLinuxModifiers) {
  struct Page {
    OnboardingStep step;
    QStringList caps;
  };
  const Page pages[] = {
      {OnboardingStep::welcome, {}},
      {OnboardingStep::pinBasics, {"Super+Ctrl+P", "I", "\u21A9", "Super+Ctrl+H"}},
      {OnboardingStep::spotlightOCR, {"B", "O"}},
      {OnboardingStep::recording, {"Super+Ctrl+R"}},
      {OnboardingStep::presentDraw, {"Super+Ctrl+D", "Super+Ctrl+A", "\u21A9"}},
      {OnboardingStep::mcp, {}},
      {OnboardingStep::configs, {"Super+Ctrl+P", "Super+Ctrl+R", "Super+Ctrl+D", "Super+Ctrl+H"}},
  };
  makeView();
  for (const Page& page : pages) {
    goTo(page.step);
    EXPECT_EQ(keyCaps(), page.caps) << vm::OnboardingSteps::rawValue(page.step);
    // The longer Linux modifier names still fit the key column: no cap is cut off.
    for (auto* caps : view->page()->findChildren<vm::ShortcutKeys*>())
      EXPECT_LE(caps->sizeHint().width(), caps->parentWidget()->width()) << caps->accessibleName().toStdString();
  }
  goTo(OnboardingStep::configs);
  for (const char* label : {"Annotate screen", "Record screen", "Present / draw on screen", "Screenshot history"})
    EXPECT_TRUE(pageTexts().contains(label)) << label;
}

// Both keys are taken before the shortcuts are registered, so those two registrations meet a key
// that is already held. The page must name exactly these two.
TEST_F(OnboardingViewTest, HotkeysPageSaysWhichDefaultsAnotherApplicationHolds) {
  auto hotkeys = std::make_shared<vm::FakeHotkeys>();
  const Qt::KeyboardModifiers superCtrl = Qt::MetaModifier | Qt::ControlModifier;
  hotkeys->takeByOtherApplication(Qt::Key_P, superCtrl);
  hotkeys->takeByOtherApplication(Qt::Key_H, superCtrl);
  vm::KeyboardShortcuts registered(vm::Preferences::shared(), hotkeys);
  // Every name gets a handler that does nothing, since registering is what brings the clash to
  // light.
  for (const auto& name : vm::HotkeyNames::all()) registered.onKeyUp(name, [] {});
  // dependencies() copies this pointer when the view is built, so it has to be set before
  // makeView.
  shortcuts = &registered;
  makeView();
  goTo(OnboardingStep::configs);
  QStringList notes;
  for (auto* label : view->page()->findChildren<QLabel*>()) {
    // The notes are picked by the start of their object names, which keeps the page's other labels
    // out of the comparison.
    if (label->objectName().startsWith("hotkey-in-use-")) notes << label->text();
  }
  EXPECT_EQ(notes, (QStringList{"Super+Ctrl+P is in use by another application.",
                                "Super+Ctrl+H is in use by another application."}));
  // The view was given a pointer to the local registered object, which is destroyed when the test
  // body ends. TearDown runs after that, too late to drop the view first.
  view.reset();
}

// The camera and microphone values run against the expected answer on purpose: absent devices
// bring no warning when both required grants are there, and granted ones do not make up for a
// missing one.
TEST_F(OnboardingViewTest, FinishWarnsWhileEitherRequiredPermissionIsMissing) {
  struct Case {
    bool screen, windows;
    vm::DeviceAccess devices;
    bool warning;
  };
  for (const Case& c : {Case{true, true, vm::DeviceAccess::absent, false}, Case{true, false, vm::DeviceAccess::granted, true},
                        Case{false, true, vm::DeviceAccess::granted, true}, Case{false, false, vm::DeviceAccess::absent, true}}) {
    probes->screen = c.screen;
    probes->windows = c.windows;
    probes->camera = c.devices;
    probes->microphone = c.devices;
    // A new view for each row, so that no grant or page is carried over from the row before.
    makeView();
    goTo(OnboardingStep::ready);
    EXPECT_EQ(bool(view->page()->findChild<QWidget*>("permissions-pending")), c.warning) << c.screen << c.windows;
  }
}

// Only the screen grant is given, so one view shows both kinds of page: the granted one first,
// then the accessibility page with its note.
TEST_F(OnboardingViewTest, GrantedPermissionPageShowsNoButtonsNorNote) {
  probes->screen = true;
  makeView();
  goTo(OnboardingStep::screenRecording);
  EXPECT_TRUE(pageTexts().contains("Granted"));
  EXPECT_FALSE(pageButton("Grant Access"));
  EXPECT_FALSE(pageTexts().contains(vm::PlatformStrings::onboardingScreenRecordingNeeds()));
  view->advance();
  EXPECT_TRUE(pageTexts().contains("Not granted yet"));
  EXPECT_TRUE(pageTexts().contains(vm::PlatformStrings::onboardingAccessibilityNeeds()));
}

}  // namespace

namespace {

// A long command is shown whole on as many lines as it needs: selecting it (all of it, by mouse
// or keyboard) gives the real command, never a shortened one.
TEST_F(OnboardingViewTest, CommandBoxShowsTheWholeCommandForSelection) {
  executablePath = QStringLiteral("/home/someone/with a rather long/folder name/and more/build/Vistamark/glimmerpad");
  makeView();
  view->resize(vm::OnboardingView::kWidth, vm::OnboardingView::kHeight);
  view->show();
  goTo(OnboardingStep::mcp);
  ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
  auto* box = view->page()->findChild<vm::CommandBox*>("mcp-command");
  ASSERT_TRUE(box);
  // Lets pending layout work finish, as the line count and height below depend on the box's final
  // width.
  QCoreApplication::processEvents();
  EXPECT_GE(box->lineCount(), 2);
  EXPECT_GE(box->height(), box->lineCount() * box->fontMetrics().lineSpacing()) << "no line hidden";
  box->selectAll();
  // Qt's selectedText marks a paragraph break with a special character, so equality also shows
  // that the lines come from wrapping and not from breaks put into the command.
  EXPECT_EQ(box->textCursor().selectedText(), view->mcpCommand());
  EXPECT_FALSE(box->toPlainText().contains(QChar(0x2026))) << "no ellipsis";
}

// The copy button changes only its icon: the page is not rebuilt, so it keeps its scroll
// position and the keyboard focus; a permission check that finds nothing new keeps it too; and a
// keyboard press on Back leaves the focus on Back.
TEST_F(OnboardingViewTest, CopyAndRecheckKeepThePageAndKeyboardBackKeepsFocus) {
  makeView();
  // The minimum height makes the page taller than its view. Without a scroll range the position
  // would stay 0 and the later comparisons would prove nothing, hence the check of maximum below.
  view->resize(vm::OnboardingView::kWidth, vm::OnboardingView::kMinimumHeight);
  view->show();
  QApplication::setActiveWindow(view.get());
  goTo(OnboardingStep::mcp);
  ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
  auto* scroll = view->findChild<QScrollArea*>();
  QCoreApplication::processEvents();
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the short view scrolls";
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  const int scrolled = scroll->verticalScrollBar()->value();
  // Kept to compare by address: a rebuilt page would be another widget, even with the same
  // contents.
  QWidget* page = view->page();
  auto* copy = page->findChild<QToolButton*>("copy-command");
  copy->setFocus();
  // An icon's cacheKey changes when its contents do, so a new key on the same button shows the
  // swap without comparing pixels.
  const qint64 before = copy->icon().cacheKey();
  // Space presses the focused button, so this copies by keyboard and could lose the focus if the
  // button were replaced.
  QTest::keyClick(copy, Qt::Key_Space);
  EXPECT_TRUE(view->copied());
  EXPECT_EQ(view->page(), page) << "the page is not rebuilt";
  EXPECT_NE(copy->icon().cacheKey(), before) << "the check mark shows";
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(QApplication::focusWidget(), copy);
  view->refreshPermissions();
  EXPECT_EQ(view->page(), page) << "nothing new: the page stays";
  ASSERT_TRUE(waitUntil([&] { return !view->copied(); }, std::chrono::seconds(5)));
  EXPECT_EQ(view->page(), page);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);

  // Back pressed from the keyboard: the new page's Back has the focus.
  view->backButton()->setFocus();
  QTest::keyClick(view->backButton(), Qt::Key_Space);
  EXPECT_EQ(view->step(), OnboardingStep::presentDraw);
  ASSERT_TRUE(view->backButton());
  // backButton is asked again after the move, so the focus is compared with the Back button of the
  // page now shown.
  EXPECT_EQ(QApplication::focusWidget(), view->backButton()) << "Back keeps the keyboard focus";
}

}  // namespace

namespace {

// The tour promises what a plain submit really does here: text with the paths, not pictures.
TEST_F(OnboardingViewTest, PinTourSaysASubmitCopiesThePathsAsText) {
  makeView();
  goTo(OnboardingStep::pinBasics);
  const QStringList texts = pageTexts();
  // On the list, contains wants one text equal to the whole description. The next check joins the
  // texts first, so it finds the phrase even inside a longer one.
  EXPECT_TRUE(texts.contains(vm::PlatformStrings::onboardingSubmitDescription())) << texts.join(" | ").toStdString();
  EXPECT_FALSE(texts.join("|").contains("crop + full shot copied to clipboard"));
}

}  // namespace

