// The target picker: its panels, window hovering and picking, region drawing, the key table and
// the preference toggles, driven through the panels as the mouse and keyboard would.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "TestEnvironment.h"
#include "core/StorageManager.h"
#include "recording/media/CaptureSession.h"
#include "platform/fake/FakeDesktop.h"
#include "recordingwindows/RecordingPickerController.h"
#include "recordingwindows/RecordingPickerWindow.h"

using glimmerpad_test::waitUntil;

namespace {

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = vm::FakeDesktop::install();
    desktop_->addDisplay(1, QRectF(0, 0, 1920, 1080));
    desktop_->addDisplay(2, QRectF(1920, 0, 1280, 1024));
    // Front to back: a small tool window, our own window, an editor over a browser.
    desktop_->addApplicationWindow(10, "Tiny", 5, "palette", QRectF(100, 100, 40, 300));
    desktop_->addApplicationWindow(11, "Glimmerpad", 6, "settings", QRectF(100, 100, 400, 300));
    desktop_->addApplicationWindow(12, "Editor", 7, "notes.txt", QRectF(150, 150, 300, 200));
    desktop_->addApplicationWindow(13, "Browser", 8, "Docs", QRectF(100, 100, 800, 600));
    controller_.show([this](std::optional<vm::RecordingTarget> target) {
      ++completions_;
      result_ = target;
      panelsAtCompletion_ = controller_.windows().size();
    });
  }
  void TearDown() override {
    controller_.handleKey(Qt::Key_Escape, {}, {});
    controller_.handleKey(Qt::Key_Escape, {}, {});
  }

  vm::RecordingPickerWindow& panel(size_t i) { return *controller_.windows().at(i); }
  bool press(const QString& letter, QPointF pointer = {}) { return controller_.handleKey(0, letter, pointer); }

  std::shared_ptr<vm::FakeDesktop> desktop_;
  vm::RecordingPickerController controller_{vm::StorageManager::shared(), nullptr, nullptr};
  int completions_ = 0;
  std::optional<vm::RecordingTarget> result_;
  size_t panelsAtCompletion_ = 99;
};

TEST_F(PickerTest, OnePanelPerScreenAndASecondShowIsIgnored) {
  ASSERT_EQ(controller_.windows().size(), 2u);
  EXPECT_EQ(panel(1).display().id, 2u);
  bool secondCalled = false;
  controller_.show([&](auto) { secondCalled = true; });
  EXPECT_EQ(controller_.windows().size(), 2u);
  controller_.handleKey(Qt::Key_Escape, {}, {});
  EXPECT_FALSE(secondCalled);
  EXPECT_EQ(completions_, 1);
  EXPECT_FALSE(result_.has_value());
  EXPECT_EQ(panelsAtCompletion_, 0u);  // panels are gone before the completion runs
}

TEST_F(PickerTest, HoverAndClickPickTheFrontSelectableWindow) {
  const struct {
    QPointF point;
    std::optional<int64_t> window;
  } cases[] = {
      {{120, 120}, 8},   // under the small window and our own: the browser behind them
      {{200, 200}, 7},   // where editor and browser overlap: the editor in front
      {{950, 120}, {}},  // no window
  };
  for (const auto& c : cases) {
    panel(0).pointerMoved(c.point);
    const auto hovered = panel(0).hoveredWindow();
    EXPECT_EQ(hovered ? std::optional<int64_t>(hovered->windowId) : std::nullopt, c.window);
  }
  panel(0).pointerPressed({950, 120});
  EXPECT_EQ(completions_, 0);
  panel(0).pointerPressed({200, 200});
  ASSERT_EQ(completions_, 1);
  EXPECT_EQ(result_->kind, vm::RecordingTarget::Kind::window);
  EXPECT_EQ(result_->appName, "Editor");
  EXPECT_EQ(result_->windowId, 7);
}

TEST_F(PickerTest, RegionIsDrawnProposedAndConfirmedWithItsDisplay) {
  EXPECT_TRUE(press("D"));
  EXPECT_TRUE(controller_.isRegionMode());
  EXPECT_FALSE(controller_.handleKey(Qt::Key_Space, " ", {}));  // nothing proposed yet
  // Too narrow: forgotten.
  panel(1).pointerPressed({2000, 200});
  panel(1).pointerReleased({2049, 400});
  EXPECT_FALSE(controller_.proposedRegion());
  // Dragged up and to the left on the second screen.
  panel(1).pointerPressed({2300, 200});
  panel(1).pointerDragged({2200, 170});
  panel(1).pointerReleased({2100, 150});
  ASSERT_TRUE(controller_.proposedRegion());
  EXPECT_EQ(*controller_.proposedRegion(), QRectF(2100, 150, 200, 50));
  EXPECT_EQ(controller_.instructions(), "  Space to start recording  ·  D redraw  ·  Esc back  ");
  EXPECT_TRUE(press("d"));  // redraw
  EXPECT_FALSE(controller_.proposedRegion());
  EXPECT_EQ(controller_.instructions(), "  Drag to select region  ·  Esc back  ");
  panel(1).pointerPressed({2100, 150});
  panel(1).pointerReleased({2300, 200});
  EXPECT_TRUE(controller_.handleKey(Qt::Key_Space, " ", {}));
  ASSERT_EQ(completions_, 1);
  EXPECT_EQ(result_->kind, vm::RecordingTarget::Kind::region);
  EXPECT_EQ(result_->rect, QRectF(2100, 150, 200, 50));
  EXPECT_EQ(result_->displayId, 2u);
}

TEST_F(PickerTest, EscLeavesRegionModeFirstThenCancels) {
  press("d");
  panel(0).pointerPressed({300, 300});
  panel(0).pointerReleased({500, 500});
  EXPECT_TRUE(controller_.handleKey(Qt::Key_Escape, {}, {}));
  EXPECT_FALSE(controller_.isRegionMode());
  EXPECT_FALSE(controller_.proposedRegion());
  EXPECT_EQ(completions_, 0);
  EXPECT_TRUE(controller_.handleKey(Qt::Key_Escape, {}, {}));
  EXPECT_EQ(completions_, 1);
  EXPECT_FALSE(result_.has_value());
}

TEST_F(PickerTest, FPicksTheDisplayUnderThePointerOnlyInWindowMode) {
  press("d");
  EXPECT_FALSE(press("f", {2500, 500}));
  controller_.handleKey(Qt::Key_Escape, {}, {});
  EXPECT_TRUE(press("F", {2500, 500}));
  ASSERT_EQ(completions_, 1);
  EXPECT_EQ(result_->kind, vm::RecordingTarget::Kind::fullScreen);
  EXPECT_EQ(result_->displayId, 2u);
  // Off every display: the primary one.
  EXPECT_EQ(vm::RecordingPickerController::displayAt({-50, -50}), 1u);
}

TEST_F(PickerTest, TogglesFlipPreferencesAndDevicesThatCannotOpenStayOff) {
  auto& storage = vm::StorageManager::shared();
  const bool cursor = storage.showCursorInRecording();
  EXPECT_TRUE(press("x"));
  EXPECT_EQ(storage.showCursorInRecording(), !cursor);
  storage.setEnableMic(true);
  EXPECT_TRUE(press("m"));
  EXPECT_FALSE(storage.enableMic());
  // No microphone session here: asking to turn it on is refused.
  EXPECT_TRUE(press("M"));
  int changes = 0;
  QObject::connect(&controller_, &vm::RecordingPickerController::changed, [&] { ++changes; });
  EXPECT_TRUE(waitUntil([&] { return changes > 0; }));
  EXPECT_FALSE(storage.enableMic());
  EXPECT_FALSE(press("q"));
}

// A camera that takes its time to open, and then does not.
class SlowCamera : public vm::CaptureSession {
 public:
  SlowCamera() : CaptureSession([] { return std::nullopt; }, {QStringLiteral("no camera"), QStringLiteral("camera")}) {}
  ~SlowCamera() override {
    release();
    shutdown();
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  std::atomic<int> opens{0};

 protected:
  std::vector<vm::CaptureDevice> devices() const override {
    return {{"Front", "cam-front", vm::CaptureDevice::Position::front}};
  }
  std::unique_ptr<vm::CaptureStream> open(const vm::CaptureDevice&, QString* error) override {
    ++opens;
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !held_; });
    *error = QStringLiteral("busy");
    return nullptr;
  }
  void started(const vm::CaptureDevice&) override {}
  void stopped() override {}

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = true;
};

// Asking whether the camera opens waits for the device: on the picker's own thread, so Qt's
// shared pool (two threads in the tests) stays free meanwhile.
TEST(PickerDeviceCheck, TakesNoThreadOfTheSharedPool) {
  auto desktop = vm::FakeDesktop::install();
  desktop->addDisplay(1, QRectF(0, 0, 1920, 1080));
  vm::StorageManager::shared().setEnableCamera(false);
  auto camera = std::make_shared<SlowCamera>();
  vm::RecordingPickerController controller(vm::StorageManager::shared(), camera, nullptr);
  controller.show([](std::optional<vm::RecordingTarget>) {});
  int changes = 0;
  QObject::connect(&controller, &vm::RecordingPickerController::changed, [&] { ++changes; });
  EXPECT_TRUE(controller.handleKey(Qt::Key_C, "c", {}));
  ASSERT_TRUE(waitUntil([&] { return camera->opens == 1; }));
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
  camera->release();
  ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
  EXPECT_FALSE(vm::StorageManager::shared().enableCamera());  // it did not open
  controller.handleKey(Qt::Key_Escape, {}, {});
}

}  // namespace

// The person may still hold Ctrl from the hotkey: the key counts, not the control character its
// text becomes.
TEST_F(PickerTest, LettersWorkWithCtrlStillHeld) {
  EXPECT_TRUE(controller_.handleKey(Qt::Key_D, QString(QChar(0x04)), {}));
  EXPECT_TRUE(controller_.isRegionMode());
  EXPECT_TRUE(controller_.handleKey(Qt::Key_Escape, QString(QChar(0x1b)), {}));
  EXPECT_FALSE(controller_.isRegionMode());
  EXPECT_TRUE(controller_.handleKey(Qt::Key_F, QString(QChar(0x06)), {2500, 300}));
  ASSERT_TRUE(result_);
  EXPECT_EQ(result_->kind, vm::RecordingTarget::Kind::fullScreen);
}
