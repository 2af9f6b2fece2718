/*
 * Builds a closed PresentDrawController for each test on top of fakes installed just before it,
 * and takes everything down again in reverse. Calls from the controller end in members of the
 * fixture: savers append to savedMarks, savedDisplays and feedback, and the dialog parks its
 * callback in pendingImage until a test calls it. Input goes the other way, as Qt events sent
 * directly to a canvas or to the toolbar's content. A test must open the mode before it uses
 * canvas(), the mouse helpers or key(), since the windows exist just while it is open.
 */
#pragma once
// Present-and-draw mode opened on a fake desktop of two displays side by side, with a fake image
// dialog and fake savers the tests hold back or answer, and helpers that drive a canvas and the
// toolbar with mouse and key events at fractional points.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <functional>
#include <optional>
#include <vector>

#include "TestEnvironment.h"
#include "widgets/FirstMouseButton.h"
#include "core/KeyboardShortcuts.h"
#include "core/StorageManager.h"
#include "widgets/ToastWindow.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeCompositorInfo.h"
#include "platform/fake/FakeDesktop.h"
#include "history/SavedPresentDrawings.h"
#include "platform/NativeWindowControl.h"
#include "present/PalettePanelContentView.h"
#include "present/PresentCanvasView.h"
#include "present/PresentCanvasWindow.h"
#include "present/PresentDrawController.h"
#include "present/PresentPalettePanel.h"

namespace present_surface_test {

using namespace vm;

// Remembers which window last asked for the keyboard.
struct RecordingWindowControl : NativeWindowControl {
  // Moves no real focus, so a test sees the request itself whatever the platform's window manager
  // would do with it.
  void giveKeyboardFocus(WId window) override { focused = window; }
  void sync() override {}
  // Empty until the first request; a later request overwrites it.
  std::optional<WId> focused;
};

inline const QRectF kPrimary(0, 0, 1600, 900);
// Starts exactly at the primary display's right edge and is less tall, so a global x from 1600 to
// 2880 is on this display and the two differ in both sizes.
inline const QRectF kSecondary(1600, 0, 1280, 800);

// Each call makes a new random id, so two marks with equal points are still different marks and
// can be told apart after a save, a load or a deletion.
inline Annotation mark(Annotation::Kind kind, QPointF start, QPointF end,
                       Annotation::Role role = Annotation::Role::human, bool removed = false) {
  return Annotation(QUuid::createUuid(), kind, start, end, Color::fromHex("#EF4444"), 4, QString(),
                    QString(), QImage(), 0, role, removed);
}

class PresentSurfaceFixture : public ::testing::Test {
 protected:
  // The fakes come first, because the controller and its windows must find them in place of the
  // real desktop, clipboard and clock.
  void SetUp() override {
    glimmerpad_test::loadTestFonts();
    desktop = FakeDesktop::install();
    desktop->addDisplay(1, kPrimary);
    desktop->addDisplay(2, kSecondary);
    FakeCompositorInfo::install(true);
    FakeClipboard::install();
    clock = FakeClock::install();
    focus = std::make_shared<RecordingWindowControl>();
    NativeWindowControl::setShared(focus);
    controller = std::make_unique<PresentDrawController>(StorageManager::shared(), KeyboardShortcuts::shared());
    // As the composition root does.
    controller->setSavedDrawings(
        [] { return savedPresentDrawings(StorageManager::shared(), PresentDrawController::kLoadMenuSessionLimit); });
    // Opening the dialog returns at once without an answer. The test gives one by calling
    // pendingImage, with a null image for no choice.
    controller->setImageDialog([this](std::function<void(QImage)> done) {
      ++imageDialogsOpened;
      pendingImage = std::move(done);
    });
    // Completes without waiting for anything. The marks are stored before the folder name is made,
    // so the first save is /saved/1.
    controller->setSaver([this](std::vector<Annotation> marks, TimestampMap, uint32_t display)
                             -> QCoro::Task<std::optional<SnapshotResult>> {
      savedMarks.push_back(marks);
      savedDisplays.push_back(display);
      co_return SnapshotResult{QStringLiteral("/saved/%1").arg(savedMarks.size()), QStringLiteral("Editor")};
    });
    controller->setFeedbackSender([this](std::vector<Annotation> marks, QString dir,
                                         std::optional<QString>) -> QCoro::Task<> {
      feedback.push_back({marks, dir});
      co_return;
    });
  }
  // Destroys the controller while the fakes are still installed. Deferred deletions are then sent
  // explicitly, because processEvents() outside an event loop does not carry them out and the old
  // windows would reach the next test.
  void TearDown() override {
    controller.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    NativeWindowControl::setShared(nullptr);
    // Toasts are top-level windows of their own, so a leftover would appear in the next test's
    // toastTitles(). topLevelWidgets() returns a copy of the list, which makes deleting inside the
    // loop possible.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<ToastWindow*>(w)) delete w;
    QApplication::processEvents();
  }

  PresentDrawModel& model() { return controller->model(); }
  PresentCanvasView* canvas(size_t screen = 0) {
    return controller->canvasWindows().at(screen)->canvasView();
  }
  // Null while the mode is closed.
  PresentPalettePanel* toolbar() { return controller->palettePanel(); }

  // Mouse events at global points on the canvas of `screen`.
  void mouse(QEvent::Type type, QPointF global, size_t screen = 0,
             Qt::MouseButtons buttons = Qt::LeftButton) {
    PresentCanvasView* view = canvas(screen);
    // The point stays fractional on its way to local coordinates and back. The event is sent
    // straight to the view, so no window stacking or input flag decides whether it arrives.
    const QPointF local = view->fromGlobal(global);
    QMouseEvent event(type, local, local, view->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  }
  void press(QPointF p, size_t screen = 0) { mouse(QEvent::MouseButtonPress, p, screen); }
  // Sends four equal steps and then the release at the end point. From (0, 0) to (40, 0) the moves
  // are at x = 10, 20, 30 and 40.
  void drag(QPointF from, QPointF to, size_t screen = 0) {
    press(from, screen);
    for (int step = 1; step <= 4; ++step)
      mouse(QEvent::MouseMove, from + (to - from) * step / 4.0, screen);
    mouse(QEvent::MouseButtonRelease, to, screen);
  }
  void click(QPointF p, size_t screen = 0) {
    press(p, screen);
    mouse(QEvent::MouseButtonRelease, p, screen);
  }
  // Goes to the widget that holds the keyboard in this mode, without needing real focus. The mode
  // must be open.
  void key(int k, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent event(QEvent::KeyPress, k, modifiers);
    QApplication::sendEvent(toolbar()->contentView(), &event);
  }

  // Toasts are shown once per screen; tests look at the distinct titles.
  std::vector<QString> toastTitles() const {
    // Titles keep the order in which the windows are listed, each once; the linear search is
    // enough for a handful of toasts.
    std::vector<QString> titles;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<ToastWindow*>(w))
        if (std::find(titles.begin(), titles.end(), t->title()) == titles.end())
          titles.push_back(t->title());
    return titles;
  }

  std::shared_ptr<FakeDesktop> desktop;
  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<RecordingWindowControl> focus;
  std::unique_ptr<PresentDrawController> controller;
  int imageDialogsOpened = 0;
  std::function<void(QImage)> pendingImage;
  std::vector<std::vector<Annotation>> savedMarks;
  // Filled together with savedMarks, so the same index in both lists describes one save.
  std::vector<uint32_t> savedDisplays;
  // One call of the feedback sender: the marks sent and the folder they were sent into.
  struct Feedback {
    std::vector<Annotation> marks;
    QString dir;
  };
  std::vector<Feedback> feedback;
};

}  // namespace present_surface_test
