// Opening, closing and the mode switches of present-and-draw mode; deleting, saving and the
// race of a save against the loading of another drawing.
#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QWindow>

#include "PresentSurfaceFixture.h"

namespace present_surface_test {
namespace {

// Adds nothing to the fixture. GoogleTest builds a new fixture object for each test, so every test
// starts with a fresh controller that is still closed and has to open it itself.
class PresentControllerTest : public PresentSurfaceFixture {};

// The canvases are expected in display order, primary first, and the toolbar on the primary
// display, whose centre is at x = 1600 / 2 = 800.
TEST_F(PresentControllerTest, OpensOneCanvasPerScreenAndTheToolbarWithTheKeyboard) {
  controller->toggle();
  ASSERT_TRUE(controller->isActive());
  const auto& windows = controller->canvasWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0]->displayFrame(), kPrimary);
  EXPECT_EQ(windows[1]->displayFrame(), kSecondary);
  for (auto* window : windows) {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QRectF(window->geometry()).size(), window->displayFrame().size());
    EXPECT_TRUE(window->windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->isTranslucent());
    EXPECT_FALSE(window->ignoresMouseEvents());
  }
  ASSERT_NE(toolbar(), nullptr);
  // Bottom centre of the main screen, its bottom edge 90 points above the screen's.
  EXPECT_NEAR(toolbar()->x() + toolbar()->width() / 2.0, 800, 0.5);
  // QRect::bottom() is top + height - 1, so 1 is added to get the true edge: 810 for a screen 900
  // points high.
  EXPECT_EQ(toolbar()->geometry().bottom() + 1, 900 - 90);
  EXPECT_EQ(toolbar()->height(), 56);
  // The request for the keyboard is polled because it may arrive after toggle() has returned. The
  // fixture's recording window control notes the window id; the widget focus inside the toolbar is
  // checked separately below.
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return focus->focused == toolbar()->winId(); }));
  EXPECT_TRUE(toolbar()->contentView()->hasFocus());
}

// Closing drops the marks and the review state but leaves mode and tool as they were; the reset to
// drawing with the arrow belongs to the next opening. The test checks the model between the two
// steps to tell them apart.
TEST_F(PresentControllerTest, ClosingKeepsModeAndToolUntilTheNextOpeningResetsThem) {
  controller->toggle();
  controller->toggleMode();
  model().setCurrentTool(AnnotationTool::box);
  model().addAnnotation(mark(Annotation::Kind::box, {10, 10}, {50, 50}));
  controller->toggleReview();
  // The second toggle() closes while a review is running in click-through mode, so there is
  // something of each kind to drop or keep.
  controller->toggle();
  EXPECT_FALSE(controller->isActive());
  EXPECT_EQ(toolbar(), nullptr);
  EXPECT_TRUE(model().annotations().empty());
  EXPECT_FALSE(model().isReviewing());
  EXPECT_EQ(model().mode(), DrawMode::passThrough);
  EXPECT_EQ(model().currentTool(), AnnotationTool::text);  // review picked it

  controller->toggleModeIfActive();  // closed: nothing
  EXPECT_EQ(model().mode(), DrawMode::passThrough);
  controller->toggleMode();  // works closed too
  EXPECT_EQ(model().mode(), DrawMode::draw);
  // Puts the mode back to click-through, so that finding draw mode after the next opening proves a
  // reset and not a leftover from the line above.
  controller->toggleMode();

  controller->toggle();
  EXPECT_EQ(model().mode(), DrawMode::draw);
  EXPECT_EQ(model().currentTool(), AnnotationTool::arrow);
  EXPECT_FALSE(controller->loadedSessionDir());
}

// Click-through is a property of the windows, not of the marks: each canvas stays visible and the
// model keeps its annotation while input passes through.
TEST_F(PresentControllerTest, ClickThroughMakesEveryCanvasTransparentForInputAndKeepsTheMarks) {
  controller->toggle();
  model().addAnnotation(mark(Annotation::Kind::box, {10, 10}, {50, 50}));
  controller->toggleModeIfActive();
  EXPECT_EQ(model().mode(), DrawMode::passThrough);
  for (auto* window : controller->canvasWindows()) {
    EXPECT_TRUE(window->ignoresMouseEvents());
    // A widget has no QWindow until its native window is created, so the handle is checked before
    // its flags are read. The flag on the native window is what makes the system pass the mouse
    // on; the widget's own answer alone would not prove it.
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_TRUE(window->windowHandle()->flags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(window->isVisible());
  }
  EXPECT_EQ(model().annotations().size(), 1u);
  controller->toggleModeIfActive();
  for (auto* window : controller->canvasWindows()) {
    EXPECT_FALSE(window->ignoresMouseEvents());
    EXPECT_FALSE(window->windowHandle()->flags() & Qt::WindowTransparentForInput);
  }
}

TEST_F(PresentControllerTest, WithoutACompositorDrawingShowsTheCapturedScreenAndClickThroughOnlyTheMarks) {
  // Replaces the compositor the fixture installed. This and the background colour are set before
  // toggle(), because the canvas is opened opaque with a picture of the screen as it is at that
  // moment.
  FakeCompositorInfo::install(false);
  desktop->setBackground(QColor(10, 200, 30));
  controller->toggle();
  auto* window = controller->canvasWindows()[0];
  EXPECT_FALSE(window->isTranslucent());
  ASSERT_FALSE(window->backdrop().isNull());
  EXPECT_EQ(window->backdrop().pixelColor(5, 5), QColor(10, 200, 30));
  // An empty mask means the window is not clipped at all, so the whole captured screen shows.
  EXPECT_TRUE(window->mask().isEmpty());

  // Click-through without marks: nothing to show, so the canvas is off the screen.
  controller->toggleMode();
  EXPECT_FALSE(window->isVisible());
  model().addAnnotation(mark(Annotation::Kind::box, {100, 100}, {300, 200}));
  // The mark was put straight into the model, so the test asks for the redraw that brings the
  // canvas back and computes its mask.
  controller->redrawAll();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->mask().contains(QPoint(100, 150)));   // the left edge
  // The box runs from (100, 100) to (300, 200). Its left edge at x = 100 is painted and belongs to
  // the mask, while its centre (200, 150) is a hole through which the desktop stays visible and
  // clickable.
  EXPECT_FALSE(window->mask().contains(QPoint(200, 150)));  // inside the box, unpainted
  EXPECT_FALSE(window->mask().contains(QPoint(900, 700)));

  // Back in draw mode the mask must go, or the backdrop would show just where the mark is painted.
  controller->toggleMode();
  EXPECT_TRUE(window->mask().isEmpty());
  EXPECT_FALSE(window->backdrop().isNull());
}

// Entering review switches to the text tool, and leaving it does not bring the earlier tool back.
// Clearing ends the review and drops the folder link but does not close the mode.
TEST_F(PresentControllerTest, ReviewAndClearSwitchTheToolAndForgetTheSession) {
  controller->toggle();
  model().setCurrentTool(AnnotationTool::box);
  controller->toggleReview();
  EXPECT_TRUE(model().isReviewing());
  EXPECT_EQ(model().currentTool(), AnnotationTool::text);
  controller->toggleReview();
  EXPECT_FALSE(model().isReviewing());
  EXPECT_EQ(model().currentTool(), AnnotationTool::text);

  model().addAnnotation(mark(Annotation::Kind::box, {10, 10}, {50, 50}));
  // Return saves through the fixture's saver, whose answer gives the drawing a folder. Without
  // that the later check that clearing forgets the folder would pass for nothing.
  key(Qt::Key_Return);
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !controller->isSaving(); }));
  ASSERT_TRUE(controller->loadedSessionDir());
  controller->toggleReview();
  controller->clearStrokes();
  EXPECT_TRUE(model().annotations().empty());
  EXPECT_FALSE(model().isReviewing());
  EXPECT_FALSE(controller->loadedSessionDir());
  EXPECT_EQ(model().mode(), DrawMode::draw);
}

// Delete works on the selected mark, or on the topmost one not yet flagged as removed. In review
// an agent's mark is flagged and stays in the list, so that the deletion can be reported; other
// marks in the table leave the list.
TEST_F(PresentControllerTest, DeletingFollowsTheSelectionAndTheReviewRules) {
  // One row of the table. The numbers in selected, remaining and flaggedRemoved are positions in
  // roles, counted from the bottom mark at 0.
  struct Case {
    const char* name;
    bool reviewing;
    std::vector<Annotation::Role> roles;      // bottom to top
    std::vector<bool> removed;
    std::optional<size_t> selected;
    std::vector<size_t> remaining;            // indexes still in the list
    std::vector<size_t> flaggedRemoved;
  };
  using R = Annotation::Role;
  // In the third row mark 1 is on top but already flagged, so the key skips it and deletes mark 0;
  // what remains is index 1, still flagged. In the last row the single mark is flagged already, so
  // the key changes nothing.
  const std::vector<Case> cases = {
      {"nothing selected takes the top mark", false, {R::human, R::human}, {false, false}, {}, {0}, {}},
      {"the selection goes first", false, {R::human, R::human}, {false, false}, 0, {1}, {}},
      {"flagged marks are passed over", false, {R::human, R::agent}, {false, true}, {}, {1}, {1}},
      {"outside review a hidden review mark goes too", false, {R::human, R::review}, {false, false}, {}, {0}, {}},
      {"in review an agent mark is flagged", true, {R::agent}, {false}, 0, {0}, {0}},
      {"in review a comment is removed", true, {R::agent, R::review}, {false, false}, 1, {0}, {}},
      {"nothing left to delete", false, {R::agent}, {true}, {}, {0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller->toggle();
    // The marks are kept in a local list because their ids are random: the result is matched
    // against these ids after the model has changed its own list.
    std::vector<Annotation> marks;
    for (size_t i = 0; i < c.roles.size(); ++i)
      marks.push_back(mark(Annotation::Kind::box, {10.0 + i, 10}, {50, 50}, c.roles[i], c.removed[i]));
    model().setAnnotations(marks);
    model().setReviewing(c.reviewing);
    if (c.selected) model().setSelectedAnnotationId(marks[*c.selected].id);
    key(Qt::Key_Backspace);
    const auto after = model().annotations();
    // Has to stop the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(after.size(), c.remaining.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].id, marks[c.remaining[i]].id);
      const bool flagged = std::count(c.flaggedRemoved.begin(), c.flaggedRemoved.end(), c.remaining[i]);
      EXPECT_EQ(after[i].removed, flagged);
    }
    // Closes the mode so that toggle() at the top of the next row opens it again instead of
    // closing it.
    controller->exit();
  }
}

// The same keys either create a session or send feedback, depending on two things together:
// whether a review is on and whether the drawing has a folder. The test goes through both orders
// of getting there.
TEST_F(PresentControllerTest, SaveWritesANewSessionUntilReviewSendsFeedbackIntoIt) {
  controller->toggle();
  // The arrow lies on the second display, which begins at x = 1600. The save is still expected to
  // name display 1, so the marks' position does not decide it.
  model().addAnnotation(mark(Annotation::Kind::arrow, {1700, 100}, {1900, 300}));
  controller->saveSnapshot();
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !controller->isSaving(); }));
  ASSERT_EQ(savedMarks.size(), 1u);
  EXPECT_EQ(savedDisplays[0], 1u);  // the toolbar's screen
  EXPECT_EQ(controller->loadedSessionDir(), QStringLiteral("/saved/1"));
  EXPECT_EQ(controller->reviewName(), QStringLiteral("Editor"));

  // Review on a drawing that has a folder: the same keys now send feedback into it.
  controller->toggleReview();
  // Right after a save the button may still show its flash, so the title is polled until it
  // returns as the one for sending.
  ASSERT_TRUE(glimmerpad_test::waitUntil(
      [&] { return toolbar()->saveButton()->text() == QStringLiteral("Send (⏎)"); }));
  key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !controller->isSaving(); }));
  ASSERT_EQ(feedback.size(), 1u);
  EXPECT_EQ(feedback[0].dir, QStringLiteral("/saved/1"));
  // The count of saves has not moved, so the key sent feedback instead of saving a second session
  // as well.
  EXPECT_EQ(savedMarks.size(), 1u);

  // Review on a drawing never saved: the first Save makes its session, the next sends into it.
  controller->clearStrokes();
  // Clearing has just ended the review and dropped the folder, so this toggle turns review on
  // again for a drawing without a folder.
  controller->toggleReview();
  model().addAnnotation(mark(Annotation::Kind::box, {10, 10}, {50, 50}));
  key(Qt::Key_Return);
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !controller->isSaving(); }));
  EXPECT_EQ(savedMarks.size(), 2u);
  // The fixture numbers its folders by the saves so far, so the second save answers with /saved/2.
  EXPECT_EQ(controller->loadedSessionDir(), QStringLiteral("/saved/2"));
  key(Qt::Key_Return);
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !controller->isSaving(); }));
  ASSERT_EQ(feedback.size(), 2u);
  EXPECT_EQ(feedback[1].dir, QStringLiteral("/saved/2"));

  // Closed: saving does nothing.
  controller->exit();
  // Called directly, since key() sends to the toolbar's content and there is no toolbar once the
  // mode is closed.
  controller->saveSnapshot();
  EXPECT_EQ(savedMarks.size(), 2u);
  EXPECT_EQ(feedback.size(), 2u);
}

// A saver the test releases: the save stays running until `release` fires.
class HeldSave : public QObject {
  Q_OBJECT
 signals:
  // Awaited by the savers below, so emitting it lets them finish. A Q_OBJECT class declared in a
  // .cpp needs the .moc include at the end of the file, or the signal has no definition to link
  // to.
  void release();
};

// A finished save may set the folder and name just as long as its drawing is still the loaded one.
// Otherwise the next feedback would be written into the wrong session.
TEST_F(PresentControllerTest, ASaveFinishingAfterAnotherDrawingWasLoadedLeavesItsFolderAlone) {
  HeldSave held;
  int started = 0;
  controller->setSaver([&](std::vector<Annotation>, TimestampMap, uint32_t)
                           -> QCoro::Task<std::optional<SnapshotResult>> {
    // Counts the calls before the wait, so a second save that was let through would show even
    // though neither has finished.
    ++started;
    co_await qCoro(&held, &HeldSave::release);
    co_return SnapshotResult{QStringLiteral("/saved/old"), QStringLiteral("Old")};
  });
  controller->toggle();
  model().addAnnotation(mark(Annotation::Kind::box, {10, 10}, {50, 50}));
  key(Qt::Key_Return);
  // The keypad key saves as Return does, so the running save is what stops it and started stays at
  // 1.
  key(Qt::Key_Enter);  // dropped: a save is running
  EXPECT_TRUE(controller->isSaving());
  EXPECT_EQ(started, 1);

  // An agent's drawing is opened for review while the save runs.
  PresentSessionBundle bundle;
  bundle.meta.title = QStringLiteral("Agent drawing");
  // The last argument opens the drawing for review, which together with the folder makes the next
  // Return send feedback.
  controller->load(bundle, QStringLiteral("/sessions/agent"), true);
  // Resumes the waiting saver, which answers with /saved/old. By now that answer belongs to a
  // drawing that has been replaced.
  emit held.release();
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !controller->isSaving(); }));
  EXPECT_EQ(controller->loadedSessionDir(), QStringLiteral("/sessions/agent"));
  EXPECT_EQ(controller->reviewName(), QStringLiteral("Agent drawing"));

  // Sending the review now goes to the agent's folder, not to the finished save's.
  key(Qt::Key_Return);
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !controller->isSaving(); }));
  ASSERT_EQ(feedback.size(), 1u);
  EXPECT_EQ(feedback[0].dir, QStringLiteral("/sessions/agent"));
}

// The save is still suspended when its controller is destroyed, so whatever follows the wait must
// not use the controller.
TEST_F(PresentControllerTest, ASaveFinishingAfterTheControllerIsGoneTouchesNothing) {
  HeldSave held;
  controller->setSaver([&](std::vector<Annotation>, TimestampMap, uint32_t)
                           -> QCoro::Task<std::optional<SnapshotResult>> {
    // The captured reference is read before the coroutine suspends, and nothing captured is read
    // after it resumes. The closure may have gone with the controller by then, so code added below
    // this line should keep to that.
    co_await qCoro(&held, &HeldSave::release);
    co_return SnapshotResult{QStringLiteral("/saved/late"), std::nullopt};
  });
  controller->toggle();
  controller->saveSnapshot();
  controller.reset();
  emit held.release();
  // Runs any continuation that was queued instead of run inside emit. Reaching the end without a
  // crash is the check.
  QApplication::processEvents();
  SUCCEED();
}

// While the dialog is open the canvases let the mouse through, since they stay on top of other
// windows and would otherwise take its clicks. Any answer, even an empty one, has to restore them.
TEST_F(PresentControllerTest, ImagePickingIsOneDialogAtATimeAndRestoresTheCanvases) {
  controller->toggle();
  std::vector<QImage> delivered;
  controller->pickImage([&](QImage image) { delivered.push_back(image); });
  controller->pickImage([&](QImage image) { delivered.push_back(image); });  // dropped
  EXPECT_EQ(imageDialogsOpened, 1);
  EXPECT_TRUE(controller->isPickingImage());
  for (auto* window : controller->canvasWindows()) EXPECT_TRUE(window->ignoresMouseEvents());
  // A null image stands for a dialog closed without a choice. The callback is still called, and
  // just once, because the second request was dropped and not queued.
  pendingImage(QImage());
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_TRUE(delivered[0].isNull());
  EXPECT_FALSE(controller->isPickingImage());
  for (auto* window : controller->canvasWindows()) EXPECT_FALSE(window->ignoresMouseEvents());
}

}  // namespace
}  // namespace present_surface_test

#include "PresentControllerTest.moc"
