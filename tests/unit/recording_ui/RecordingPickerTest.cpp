// The target picker: its panels, window hovering and picking, region drawing, the key table and
// the preference toggles, driven through the panels as the mouse and keyboard would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "ReadableLabels.h"
#include "TestEnvironment.h"
#include "core/StorageManager.h"
#include "recording/media/CaptureSession.h"
#include "platform/fake/FakeDesktop.h"
#include "recordingwindows/RecordingPickerController.h"
#include "recordingwindows/RecordingPickerWindow.h"
#include "widgets/ToastWindow.h"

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

// Every text of the picker reads at 4.5:1 where it is drawn, whatever the screen below shows:
// the hovered window's name, the region's size, the instructions and the badges, on and off.
// The instructions and badges keep clear of the top of the screen, where notices come up.
TEST_F(PickerTest, EveryTextReadsWhateverTheScreenShows) {
  glimmerpad_test::loadTestFonts();
  auto& storage = vm::StorageManager::shared();
  storage.setEnableCamera(false);
  storage.setEnableMic(true);  // not known to be missing: "Mic ON"
  const vm::PlatformDisplay display = panel(0).display();
  for (const QColor screen : {QColor(Qt::white), QColor(Qt::black), QColor(0x80, 0x80, 0x80), QColor(0x33, 0x66, 0xcc)}) {
    QImage backdrop(display.pixelSize, QImage::Format_RGB32);
    backdrop.fill(screen);
    vm::RecordingPickerWindow window(display, controller_, storage, backdrop);
    window.resize(display.frame.size().toSize());
    struct State {
      const char* name;
      std::function<void()> enter;
      const char* expected;  // a text that must be among the measured
    };
    const State states[] = {
        {"a window hovered", [&] { window.pointerMoved({200, 200}); }, "Editor"},
        {"a region proposed",
         [&] {
           controller_.enterRegionMode();
           controller_.proposeRegion(QRectF(300, 300, 400, 200));
         },
         "400 × 200"},
    };
    for (const State& state : states) {
      state.enter();
      const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
      std::string seen;
      for (const auto& tag : window.tags()) {
        const auto contrast = glimmerpad_test::measureText(shot, tag.textRect.toAlignedRect(), tag.text.toStdString(),
                                                           tag.font.pixelSize(), vm::RecordingPickerWindow::tagInk());
        EXPECT_TRUE(contrast.readable()) << screen.name().toStdString() << ", " << state.name << ": \"" << contrast.text
                                         << "\" drawn at " << contrast.drawnWith << ":1, strongest pixel "
                                         << contrast.inked << ":1 on " << contrast.background.name().toStdString();
        seen += tag.text.toStdString() + "|";
      }
      EXPECT_NE(seen.find(state.expected), std::string::npos) << state.name << ": " << seen;
      for (const char* badge : {"Camera OFF", "Mic ON", "Cursor"})
        EXPECT_NE(seen.find(badge), std::string::npos) << state.name << ": " << seen;
    }
    // The instructions and badges stand in the lower half, under no notice.
    for (const auto& tag : window.tags()) {
      if (tag.text.contains("Esc") || tag.text.contains(" ON") || tag.text.contains(" OFF")) {
        EXPECT_GT(tag.backing.top(), window.height() / 2.0) << tag.text.toStdString();
      }
    }
    controller_.exitRegionMode();
  }
  storage.setEnableMic(false);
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

// A device session with `connected` devices of which none, or every one, opens.
class FixedDevice : public vm::CaptureSession {
 public:
  FixedDevice(bool connected, bool opens)
      : CaptureSession([] { return std::nullopt; }, {QStringLiteral("none"), QStringLiteral("device")}),
        connected_(connected),
        opens_(opens) {}
  ~FixedDevice() override { shutdown(); }

 protected:
  std::vector<vm::CaptureDevice> devices() const override {
    if (!connected_) return {};
    return {{"Front", "dev-front", vm::CaptureDevice::Position::front}};
  }
  std::unique_ptr<vm::CaptureStream> open(const vm::CaptureDevice&, QString* error) override {
    if (opens_) return std::make_unique<vm::CaptureStream>();
    *error = QStringLiteral("busy");
    return nullptr;
  }
  void started(const vm::CaptureDevice&) override {}
  void stopped() override {}

 private:
  bool connected_;
  bool opens_;
};

QStringList toastTitlesAndSubtitles() {
  QStringList shown;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* toast = qobject_cast<vm::ToastWindow*>(widget); toast && toast->isVisible())
      shown << toast->title() + " / " + toast->subtitle().value_or(QString());
  return shown;
}

// C and M with a device that cannot be used say what is true of it on Linux, which asks no one
// for permission: no device connected, or one that does not open. Never a privacy setting.
TEST(PickerDeviceCheck, ADeviceThatCannotBeUsedIsToldAsItIs) {
  auto desktop = vm::FakeDesktop::install();
  desktop->addDisplay(1, QRectF(0, 0, 1920, 1080));
  const struct {
    const char* name;
    Qt::Key key;
    bool connected;
    bool opens;
    QString shown;  // empty: switched on, nothing said
  } cases[] = {
      {"no camera", Qt::Key_C, false, false, "No camera found / No camera is connected"},
      {"a camera that does not open", Qt::Key_C, true, false,
       "Camera could not be opened / Another program may be using it, or your user may not (video group)"},
      {"a camera that opens", Qt::Key_C, true, true, ""},
      {"no microphone", Qt::Key_M, false, false, "No microphone found / No microphone is connected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<vm::ToastWindow*>(widget)) delete widget;
    auto& storage = vm::StorageManager::shared();
    storage.setEnableCamera(false);
    storage.setEnableMic(false);
    auto device = std::make_shared<FixedDevice>(c.connected, c.opens);
    vm::RecordingPickerController controller(storage, c.key == Qt::Key_C ? device : nullptr,
                                             c.key == Qt::Key_M ? device : nullptr);
    controller.show([](std::optional<vm::RecordingTarget>) {});
    EXPECT_TRUE(controller.handleKey(c.key, {}, {}));
    auto on = [&] { return c.key == Qt::Key_C ? storage.enableCamera() : storage.enableMic(); };
    // The answer: switched on and nothing said, or off with the notice. (A notice of an earlier
    // test may still be on its way; only this device's count.)
    if (c.shown.isEmpty()) {
      ASSERT_TRUE(waitUntil(on));
      for (const QString& shown : toastTitlesAndSubtitles()) EXPECT_FALSE(shown.contains("amera")) << shown.toStdString();
    } else {
      ASSERT_TRUE(waitUntil([&] { return toastTitlesAndSubtitles().contains(c.shown); }))
          << toastTitlesAndSubtitles().join(" | ").toStdString();
      EXPECT_FALSE(on());
      for (const QString& shown : toastTitlesAndSubtitles())
        EXPECT_FALSE(shown.contains("denied") || shown.contains("Privacy")) << shown.toStdString();
    }
    controller.handleKey(Qt::Key_Escape, {}, {});
  }
  vm::StorageManager::shared().setEnableCamera(false);
  vm::StorageManager::shared().setEnableMic(false);
}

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
