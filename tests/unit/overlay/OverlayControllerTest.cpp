// Opening, closing and toggling the overlay, its panels, the reset of a pass and the submit.
#include "OverlayFixture.h"

#include <QGuiApplication>
#include <QScopeGuard>

#include <condition_variable>
#include <mutex>

#include "core/Log.h"
#include "platform/TextRecognitionEngine.h"
#include "platform/fake/FakeClock.h"
#include "widgets/ToastWindow.h"

namespace overlay_test {
namespace {

// Drives the overlay controller over two fake displays and follows a pass from opening, through
// drawing regions, to cancel or submit. The controller makes one panel with a canvas per display,
// while a single manager holds the markers, annotations and modes; tests set state there before
// opening to see what is reset and what is kept. A submit goes on after the key press returns: the
// overlay hides, the screens are captured, text may be read, and the pass is cleared. Tests of it
// therefore wait for conditions instead of checking at once. The closing table checks the wording
// of the result notice without opening an overlay.
class OverlayControllerTest : public OverlayFixture {};

TEST_F(OverlayControllerTest, OpensOnePanelPerDisplayCoveringItPrimaryFirstWithTheKeyboard) {
  controller().toggleOverlay();
  const auto& windows = controller().overlayWindows();
  ASSERT_EQ(windows.size(), 2u);
  // The order matters to the other tests too: they use the first panel for the primary display and
  // the second for the one beside it.
  EXPECT_EQ(windows[0]->displayFrame(), kPrimary);
  EXPECT_EQ(windows[1]->displayFrame(), kSecondary);
  for (auto* window : windows) {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QRectF(window->geometry()).size(), window->displayFrame().size());
    // With the window manager bypassed, the panel is not framed, moved or shrunk to leave room for
    // docks, so it can cover the whole display.
    EXPECT_TRUE(window->windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // 0.15 of 255 is 38.25, kept as 38.
    EXPECT_EQ(window->backgroundColor(), QColor(0, 0, 0, 38));  // black at 0.15
  }
  EXPECT_TRUE(manager().isOverlayActive());
  // Focus arrives through window events after the panel is shown, so it has to be waited for.
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return canvas(0)->hasFocus(); }));
}

TEST_F(OverlayControllerTest, SecondToggleWithoutRegionsClosesEverything) {
  controller().toggleOverlay();
  // A drawn box is an annotation, not a region. With no marker in the pass the second toggle
  // cancels instead of submitting, and the box is dropped.
  manager().addAnnotation(Annotation(QUuid::createUuid(), Annotation::Kind::box, {1, 1}, {50, 50},
                                     Color(), 2, {}, {}, {}, 0, Annotation::Role::human, false));
  controller().toggleOverlay();
  EXPECT_TRUE(controller().overlayWindows().empty());
  EXPECT_FALSE(manager().isOverlayActive());
  EXPECT_TRUE(manager().annotations().empty());
}

TEST_F(OverlayControllerTest, ShowingWhileOpenKeepsThePass) {
  controller().showOverlay();
  // Kept to compare addresses: the second show must leave the same panel in place, not build an
  // equal one.
  auto* first = controller().overlayWindows()[0];
  manager().addMarker(QRectF(10, 10, 100, 100), "keep");
  controller().showOverlay();
  EXPECT_EQ(controller().overlayWindows()[0], first);
  EXPECT_EQ(manager().markers().size(), 1u);
}

TEST_F(OverlayControllerTest, OpeningResetsThePassButKeepsTheModes) {
  // All of this is set while the overlay is closed. Markers, markup mode and the tool belong to
  // one pass and are reset on opening; spotlight and image mode carry over from pass to pass.
  manager().addMarker(QRectF(10, 10, 100, 100), "old");
  manager().setMarkupMode(true);
  manager().setCurrentTool(AnnotationTool::arrow);
  manager().setSpotlightMode(true);
  manager().setImageMode(true);
  controller().showOverlay();
  EXPECT_TRUE(manager().markers().empty());
  EXPECT_FALSE(manager().markupMode());
  EXPECT_EQ(manager().currentTool(), AnnotationTool::region);
  EXPECT_TRUE(manager().spotlightMode());
  EXPECT_TRUE(manager().imageMode());
  // Each new toolbar shows the kept modes at once; spotlight clears the panel's own dimming.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(canvas(i)->spotlightButton()->text(), "Spotlight ON (B)");
    EXPECT_EQ(canvas(i)->imageButton()->text(), "Image Only ON (I)");
    EXPECT_EQ(canvas(i)->markupButton()->text(), "Markup (M)");
    EXPECT_EQ(controller().overlayWindows()[i]->backgroundColor().alpha(), 0);
  }
}

TEST_F(OverlayControllerTest, OpeningChoosesTheFirstRunningTargetOnlyInSendMode) {
  runTargets({2, 0});
  const auto ordered = SendTargets::shared().runningTargetsOrdered();
  // Calling front() on an empty list would be undefined, so the test stops here if no target runs.
  ASSERT_FALSE(ordered.empty());
  manager().setDirectSend(true);
  controller().showOverlay();
  ASSERT_TRUE(manager().currentSendTarget());
  EXPECT_EQ(*manager().currentSendTarget(), ordered.front());
  // Closing comes first because showing an open overlay keeps its pass, and the target would not
  // be chosen again.
  controller().cancelOverlay();
  manager().setDirectSend(false);
  controller().showOverlay();
  // The target of the earlier pass must not linger once send mode is off.
  EXPECT_FALSE(manager().currentSendTarget());
}

TEST_F(OverlayControllerTest, EscapeOnCanvasOrPanelCancels) {
  for (bool onPanel : {false, true}) {
    controller().showOverlay();
    manager().addMarker(QRectF(10, 10, 100, 100), "");
    // Escape is sent to the second panel itself as well as to the first canvas, so cancelling does
    // not hinge on the canvas having the keyboard. The casts give both branches one type.
    QWidget* target = onPanel ? static_cast<QWidget*>(controller().overlayWindows()[1])
                              : static_cast<QWidget*>(canvas(0));
    key(target, Qt::Key_Escape);
    EXPECT_TRUE(controller().overlayWindows().empty()) << onPanel;
    EXPECT_TRUE(manager().markers().empty()) << onPanel;
  }
}

TEST_F(OverlayControllerTest, WithoutCompositorPanelsShowTheScreenAsCapturedUnderTheDimming) {
  FakeCompositorInfo::install(false);
  desktop->setBackground(QColor(10, 200, 30));
  controller().showOverlay();
  for (auto* window : controller().overlayWindows()) {
    EXPECT_FALSE(window->isTranslucent());
    ASSERT_FALSE(window->backdrop().isNull());
    // Each panel holds the picture of its own display, not of the whole desktop.
    EXPECT_EQ(window->backdrop().size(), window->displayFrame().size().toSize());
    // The backdrop keeps the captured colour exactly; the dimming is laid over it when painting
    // and is not part of the picture.
    EXPECT_EQ(QColor(window->backdrop().pixel(5, 5)), QColor(10, 200, 30));
  }
  // The panels must be closed before the compositor changes, since a show while open would keep
  // the old, opaque ones.
  controller().cancelOverlay();
  FakeCompositorInfo::install(true);
  controller().showOverlay();
  EXPECT_TRUE(controller().overlayWindows()[0]->isTranslucent());
}

TEST_F(OverlayControllerTest, WithoutDisplaysNoPanelButThePassIsReset) {
  desktop->clearDisplays();
  manager().addMarker(QRectF(10, 10, 100, 100), "");
  // The reset does not depend on a panel being made, so an old marker cannot turn up in a later
  // pass.
  controller().showOverlay();
  EXPECT_TRUE(controller().overlayWindows().empty());
  EXPECT_TRUE(manager().markers().empty());
}

TEST_F(OverlayControllerTest, ReturnSubmitsHidesTheOverlayAndClearsThePassAfterwards) {
  FakeClock::install();
  desktop->setBackground(QColor(90, 90, 90));
  // Capturing starts before the submit, so its closing line cannot be missed.
  LogCapture log;
  controller().showOverlay();
  auto* view = canvas(0);
  addRegion(view, {100, 100}, {300, 250});
  ASSERT_EQ(manager().markers().size(), 1u);

  key(view, Qt::Key_Return);
  // Hidden by the submit itself, before it captures.
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return controller().overlayWindows().empty(); }));
  // This line marks the end of the submit. The markers are checked only after it, because the
  // overlay hides while the work is still going on.
  ASSERT_TRUE(glimmerpad_test::waitUntil(
      [&] { return log.contains("glimmerpad: submitted 1 annotation(s). Clipboard updated."); },
      std::chrono::seconds(20)));
  EXPECT_TRUE(manager().markers().empty());
  // Either form will do here: the test asks only that the submit left something on the clipboard.
  EXPECT_TRUE(Clipboard::shared()->text() || !Clipboard::shared()->image().isNull());
}

// Reads "ocr" in every picture, each reading held until the test lets it go.
class HeldRecognizer : public TextRecognitionEngine {
 public:
  QStringList supportedLanguages() override { return {QStringLiteral("en-US")}; }
  std::vector<RecognizedLine> recognize(const QImage&, const QStringList&) override {
    std::unique_lock lock(mutex_);
    // Counted before the wait, so a count above zero tells the test that a reading has begun and
    // is being held.
    ++readings_;
    // Waiting gives up the mutex, so release() and readings() can still take it. The condition is
    // checked again on each wake-up, and a reading that starts after the release does not wait at
    // all.
    released_.wait(lock, [&] { return !held_; });
    return {{QStringLiteral("ocr"), QRectF(0, 0, 1, 1), 1.0f}};
  }
  void release() {
    {
      // The flag changes under the lock; otherwise a reader could see it still held, miss the
      // notification and sleep on. The block ends before notifying, so the woken reader finds the
      // mutex free.
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  int readings() {
    // The count is written on the thread that reads text while the test looks at it from its own.
    std::lock_guard lock(mutex_);
    return readings_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  // Nothing sets this back to true: one release lets go the current reading and those that follow.
  bool held_ = true;
  int readings_ = 0;
};

// Gives one title per visible toast, so the same notice on two screens appears twice. Hidden
// toasts are left out.
QStringList shownToasts() {
  QStringList titles;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* toast = qobject_cast<ToastWindow*>(widget); toast && toast->isVisible()) titles << toast->title();
  return titles;
}

// A submit that reads text and takes seconds says it goes on once the screens are captured (the
// notice is in no picture), and the notice goes when its outcome comes.
TEST_F(OverlayControllerTest, AReadingThatTakesSecondsSaysItGoesOn) {
  // Leftover toasts would add titles to the exact list compared further down.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<ToastWindow*>(widget)) delete widget;  // of earlier submits
  auto recognizer = std::make_shared<HeldRecognizer>();
  // The engine is shared by the whole process, so the one in use is remembered and put back for
  // later tests.
  auto before = TextRecognitionEngine::shared();
  TextRecognitionEngine::setShared(recognizer);
  // Whatever happens, the reading is let go and the engine put back.
  const auto restore = qScopeGuard([&] {
    // The order matters. A reading still held would keep the submit from ending, so it is let go
    // first; only when the submit is over are the mode and the engine put back. Releasing a second
    // time changes nothing.
    recognizer->release();
    glimmerpad_test::waitUntil([&] { return !manager().isSubmitting(); }, std::chrono::seconds(20));
    manager().setOcrMode(false);
    TextRecognitionEngine::setShared(before);
  });
  manager().setOcrMode(true);
  controller().showOverlay();
  addRegion(canvas(0), {100, 100}, {300, 250});
  key(canvas(0), Qt::Key_Return);
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return recognizer->readings() > 0; }, std::chrono::seconds(20)));
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return shownToasts().contains(OverlayNSView::readingTextTitle()); },
                                         std::chrono::seconds(20)))
      << "the person is told that the reading goes on";
  // The expected list repeats the title once per screen known to Qt. "Text copied" cannot be among
  // them yet, as the reading is still held.
  EXPECT_EQ(shownToasts(), QStringList(QGuiApplication::screens().size(), OverlayNSView::readingTextTitle()))
      << "one on each screen, and nothing else yet";
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* toast = qobject_cast<ToastWindow*>(widget); toast && toast->isVisible())
      toast->grab().save(glimmerpad_test::artifactsDir() + "/toast-reading-text.png");
  recognizer->release();
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return shownToasts().contains("Text copied"); },
                                         std::chrono::seconds(20)));
  // Waited for separately, since the notice may go a moment after the outcome appears.
  EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return !shownToasts().contains(OverlayNSView::readingTextTitle()); }));
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<ToastWindow*>(widget)) delete widget;
}

TEST_F(OverlayControllerTest, ToggleWhileSubmittingDoesNothing) {
  FakeClock::install();
  controller().showOverlay();
  addRegion(canvas(0), {100, 100}, {300, 250});
  controller().toggleOverlay();  // submits
  ASSERT_TRUE(manager().isSubmitting());
  // Hidden panels do not mean the submit is over. From here only the submitting state tells the
  // next toggle not to open a new pass.
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return controller().overlayWindows().empty(); }));
  controller().toggleOverlay();  // would open a new pass in the middle of the capture
  EXPECT_TRUE(controller().overlayWindows().empty());
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !manager().isSubmitting(); },
                                         std::chrono::seconds(20)));
  // Once the submit has ended, the same call opens a panel on both displays again.
  controller().toggleOverlay();
  EXPECT_EQ(controller().overlayWindows().size(), 2u);
}

TEST_F(OverlayControllerTest, ReturnWithoutRegionsDoesNothing) {
  controller().showOverlay();
  // Unlike a toggle, which closes an overlay without regions, Return leaves it open so that a
  // region can still be drawn.
  key(canvas(0), Qt::Key_Return);
  EXPECT_EQ(controller().overlayWindows().size(), 2u);
  EXPECT_FALSE(manager().isSubmitting());
}

TEST_F(OverlayControllerTest, ConversionsAddTheDisplayOriginAndLeaveAWindowlessCanvasAlone) {
  controller().showOverlay();
  auto* second = canvas(1);
  // The second display starts at x 1600 and y 0, so 10 becomes 1610 and 20 stays. The way back
  // subtracts it: 1700 becomes 100, and width and height do not change.
  EXPECT_EQ(second->convertPointToScreen({10, 20}), QPointF(1610, 20));
  EXPECT_EQ(second->convertPointFromScreen({1610, 20}), QPointF(10, 20));
  EXPECT_EQ(second->convertFromScreen(QRectF(1700, 50, 30, 40)), QRectF(100, 50, 30, 40));
  // This canvas sits in no window, so there is no display origin to add and points and rectangles
  // come back as they went in.
  OverlayNSView loose(QRectF(0, 0, 300, 200), manager(), SendTargets::shared(), nullptr);
  EXPECT_EQ(loose.convertPointToScreen({10, 20}), QPointF(10, 20));
  EXPECT_EQ(loose.convertFromScreen(QRectF(1700, 50, 30, 40)), QRectF(1700, 50, 30, 40));
  EXPECT_FALSE(loose.markerAtPoint({10, 10}));
}

struct ToastCase {
  const char* name;
  int markerCount;
  bool ocrMode, directSendMode;
  const char* targetName;  // nullptr: no target
  bool imageMode;
  // Empty means that nothing was recognized, which in text mode leads to the "No text found"
  // notice.
  std::optional<QString> ocrText;
  // Empty means that no result of a send is known. With a target in send mode this is reported
  // just like a failed send.
  std::optional<SendOutcome> outcome;
  QString title, subtitle, icon;
};

// The rows show which setting wins. Send mode decides only when there is a target; without one the
// notice falls back to what was copied, as in the image row. The text count is in characters as
// read: five letters, a space and one emoji with a skin tone make 7, though that emoji alone takes
// four UTF-16 units.
TEST_F(OverlayControllerTest, SubmitToastTable) {
  const std::vector<ToastCase> cases = {
      {"send failed", 2, false, true, "Claude", false, {}, SendOutcome{false, 0, 2},
       "Couldn't reach Claude", "Copied paths to clipboard instead", "exclamationmark.triangle.fill"},
      {"send without outcome", 2, false, true, "Claude", false, {}, {},
       "Couldn't reach Claude", "Copied paths to clipboard instead", "exclamationmark.triangle.fill"},
      {"sent", 2, false, true, "Claude", false, {}, SendOutcome{true, 2, 2},
       "Sent 2 region(s) → Claude", "Images + metadata pasted", "paperplane.fill"},
      {"sent image only", 1, false, true, "Claude", true, {}, SendOutcome{true, 1, 1},
       "Sent 1 region(s) → Claude", "Image pasted (no metadata)", "paperplane.fill"},
      {"send on without target", 1, false, true, nullptr, true, {}, {},
       "Image copied", "Ctrl+V to paste anywhere", "doc.on.clipboard.fill"},
      {"ocr text", 1, true, false, nullptr, false, QString("héllo 👍🏽"), {},
       "Text copied", "7 character(s) recognized", "text.viewfinder"},
      {"ocr nothing", 1, true, false, nullptr, false, {}, {},
       "No text found", "Copied screenshot instead", "text.viewfinder"},
      {"plain", 3, false, false, nullptr, false, {}, {},
       "3 region(s) captured", "Paste into your agent to share context", "checkmark.circle.fill"},
  };
  for (const auto& c : cases) {
    SubmitResult result;
    result.copiedOcrText = c.ocrText;
    OverlayNSView::SubmitSnapshot snapshot;
    snapshot.markerCount = c.markerCount;
    snapshot.ocrMode = c.ocrMode;
    snapshot.directSendMode = c.directSendMode;
    // Left unset for a null name, so the row stands for having no target and not for a target with
    // an empty name.
    if (c.targetName) snapshot.targetName = QString::fromUtf8(c.targetName);
    snapshot.imageMode = c.imageMode;
    const auto toast = OverlayNSView::submitToast(snapshot, result, c.outcome);
    EXPECT_EQ(toast.title, c.title) << c.name;
    EXPECT_EQ(toast.subtitle, c.subtitle) << c.name;
    EXPECT_EQ(toast.icon, c.icon) << c.name;
  }
}

}  // namespace
}  // namespace overlay_test
