// The person's recording with the webcam at a real X display: Record Screen from the status
// menu, the bubble over the picker, a region drawn after D and confirmed with Space, two seconds
// with a generated red camera, Stop from the menu. The video shows the camera circle where the
// bubble sat; nothing of ours stays on the screen. Screenshot of the bubble to build/artifacts.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QFileInfo>
#include <QWindow>

#include <xcb/xcb.h>

#include "Mp4Probe.h"
#include "ReadableLabels.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "XTestPerson.h"
#include "app/AppDelegate.h"
#include "app/StatusMenuModel.h"
#include "core/KeyboardShortcuts.h"
#include "core/StorageManager.h"
#include "platform/Clipboard.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "platform/fake/FakeCaptureDevices.h"
#include "platform/libav/LibavMediaCapture.h"
#include "recording/media/MicManager.h"
#include "recording/ScreenCaptureFrameSource.h"
#include "recording/ScreenRecorder.h"
#include "recording/media/CameraManager.h"
#include "recording/media/Mp4VideoOutput.h"
#include "recordingwindows/CameraBubbleWindow.h"
#include "recordingwindows/CameraManagerService.h"
#include "recordingwindows/HumanRecordingWorkflow.h"
#include "recordingwindows/RecordingPickerController.h"
#include "recordingwindows/RecordingPickerWindow.h"
#include "widgets/ToastWindow.h"

namespace {

using glimmerpad_test::waitUntil;

QImage screen() {
  const auto displays = vm::DisplayProvider::shared()->displays();
  return vm::ScreenGrabber::shared()->captureDisplay(displays[0].id, displays[0].pixelSize, false);
}

// The status menu's recording item, as the person clicks it.
void clickRecordingItem(vm::AppDelegate& delegate) {
  for (const vm::StatusMenuEntry& entry : vm::StatusMenuModel::build(delegate.statusMenuState())) {
    if (entry.action == vm::StatusMenuAction::toggleRecording) return delegate.perform(entry);
  }
  FAIL() << "no recording item in the status menu";
}

bool reddish(QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }

// The person's recording as the app wires it: the recorder, the picker and the workflow behind
// the status menu, on the given camera and microphone.
struct RecordingShell {
  RecordingShell(std::shared_ptr<vm::FakeCaptureDevices> devices, std::shared_ptr<vm::CameraManager> camera,
                 std::shared_ptr<vm::MicManager> microphone)
      : recorder(std::make_shared<vm::ScreenRecorder>(vm::StorageManager::shared(),
                                                      std::make_shared<vm::ScreenCaptureFrameSource>(),
                                                      std::make_shared<vm::Mp4VideoOutput>(camera, nullptr))),
        picker(std::make_shared<vm::RecordingPickerController>(vm::StorageManager::shared(), camera, microphone)) {
    services.camera = std::make_shared<vm::CameraManagerService>(camera);
    workflow = std::make_shared<vm::HumanRecordingWorkflow>(vm::StorageManager::shared(), recorder, picker,
                                                            services.camera);
    services.recording = workflow;
    vm::AppDelegate::Environment env;
    env.storage = &vm::StorageManager::shared();
    env.shortcuts = &vm::KeyboardShortcuts::shared();
    env.services = &services;
    env.devices = std::move(devices);
    env.terminate = [] {};
    delegate = std::make_unique<vm::AppDelegate>(env);
  }
  std::shared_ptr<vm::ScreenRecorder> recorder;
  std::shared_ptr<vm::RecordingPickerController> picker;
  vm::AppServices services;
  std::shared_ptr<vm::HumanRecordingWorkflow> workflow;
  std::unique_ptr<vm::AppDelegate> delegate;
};

TEST(RecordingBubbleX11, RegionWithTheCameraBubbleCompositedIntoTheVideo) {
  glimmerpad_test::loadTestFonts();
  auto& storage = vm::StorageManager::shared();
  storage.setEnableCamera(true);
  storage.setSaveRawVideo(true);
  storage.setCameraBorderColor("green");
  // A white page under the region, so the circle stands on something.
  glimmerpad_test::TestWindowProcess page;
  ASSERT_TRUE(page.start({"--class", "PageApp", "--geometry", "700x500+100+100", "--color", "#ffffff"}));

  auto devices = std::make_shared<vm::FakeCaptureDevices>();
  devices->cameras = {{"Test camera", "color=c=red:size=320x240:rate=30", vm::CaptureDevice::Position::front}};
  auto camera = std::make_shared<vm::CameraManager>(
      devices, std::make_shared<vm::LibavMediaCapture>(vm::LibavMediaCapture::InputFormats{"lavfi", "lavfi"}),
      [] { return std::nullopt; });
  RecordingShell shell(devices, camera, nullptr);
  auto& recorder = shell.recorder;
  auto& picker = shell.picker;
  vm::HumanRecordingWorkflow& workflow = *shell.workflow;
  vm::AppDelegate& delegate = *shell.delegate;
  glimmerpad_test::XTestPerson person;

  clickRecordingItem(delegate);
  ASSERT_TRUE(picker->isOpen());
  vm::RecordingPickerWindow* panel = picker->windows().front();
  ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
  auto bubble = [&] { return workflow.cameraBubble(); };
  ASSERT_TRUE(waitUntil([&] { return bubble() && bubble()->windowHandle() && bubble()->windowHandle()->isExposed(); }));
  EXPECT_EQ(bubble()->globalFrame(), QRectF(1780, 940, 120, 120));
  ASSERT_TRUE(waitUntil([&] { return reddish(screen().pixelColor(1840, 1000)); }));
  screen().save(glimmerpad_test::artifactsDir() + "/recording-camera-bubble-picker.png");

  // D, drag the region, Space.
  person.moveTo({400, 300});
  person.tap('d');
  ASSERT_TRUE(waitUntil([&] { return picker->isRegionMode(); }));
  person.drag({200, 150}, {700, 550});
  ASSERT_TRUE(waitUntil([&] { return picker->proposedRegion() == QRectF(200, 150, 500, 400); }));
  person.tap(' ');
  ASSERT_TRUE(waitUntil([&] { return workflow.isRecording(); }, std::chrono::seconds(10)));
  EXPECT_EQ(workflow.recordingLabel(), "Region (500×400)");
  ASSERT_NE(bubble(), nullptr);
  EXPECT_TRUE(bubble()->isLocked());
  EXPECT_EQ(bubble()->globalFrame(), QRectF(568, 418, 120, 120));
  EXPECT_TRUE(recorder->cameraCompositing().enabled);
  const QString dir = *recorder->currentSessionDir();

  // The bubble shows the camera on the screen.
  ASSERT_TRUE(waitUntil([&] { return reddish(screen().pixelColor(628, 478)); }));
  screen().save(glimmerpad_test::artifactsDir() + "/recording-camera-bubble.png");
  ASSERT_TRUE(waitUntil([&] { return recorder->activeElapsed() > 2.0; }, std::chrono::seconds(10)));

  clickRecordingItem(delegate);
  ASSERT_TRUE(waitUntil([&] { return !workflow.isRecording(); }, std::chrono::seconds(15)));
  EXPECT_FALSE(camera->isRunning() && (camera->waitUntilIdle(), camera->isRunning()));
  EXPECT_EQ(workflow.cameraBubble(), nullptr);

  const QString summary = vm::Clipboard::shared()->text().value_or("");
  const QString path = storage.displayPath(dir);
  EXPECT_EQ(summary, "[Glimmerpad] Recording of Region (500×400)\nSession: " + path + "/\nTimeline: " + path +
                         "/SESSION.md\nStart frame: " + path + "/frame-000-start.png\n");
  EXPECT_TRUE(QFileInfo::exists(dir + "/SESSION.md"));
  EXPECT_TRUE(QFileInfo::exists(dir + "/frame-000-start.png"));

  const ProbedFile video = probeMp4(dir + "/recording.mp4");
  ASSERT_TRUE(video.opened);
  EXPECT_EQ(video.video.width, 500);
  EXPECT_EQ(video.video.height, 400);
  ASSERT_FALSE(video.video.frames.empty());
  const QImage& picture = video.video.frames.back().second;
  // The circle's centre (628, 478) on the screen is (428, 328) in the region.
  EXPECT_TRUE(reddish(picture.pixelColor(428, 328))) << picture.pixelColor(428, 328).name().toStdString();
  EXPECT_TRUE(reddish(picture.pixelColor(428, 328 - 50)));
  const QColor above = picture.pixelColor(428, 328 - 80);  // the page above the circle
  EXPECT_TRUE(above.red() > 220 && above.green() > 220 && above.blue() > 220) << above.name().toStdString();
  picture.save(glimmerpad_test::artifactsDir() + "/recording-camera-bubble-video-frame.png");

  // Nothing of the recording is left on the screen (the closing notice aside).
  ASSERT_TRUE(waitUntil([] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible() && !qobject_cast<vm::ToastWindow*>(widget)) return false;
    }
    return true;
  }));
}

// Camera and microphone switched on with neither connected: as the picker opens, the "No camera
// found" toast is on the screen above the picker's panel (the X server's stacking, not only Qt's
// idea of it), also after the picker takes the keyboard, and the picker knows that neither device
// is there (its badges say so rather than "Camera ON" / "Mic ON"). Screenshot to build/artifacts.
TEST(RecordingBubbleX11, NoCameraFoundIsSeenOverThePicker) {
  glimmerpad_test::loadTestFonts();
  auto& storage = vm::StorageManager::shared();
  storage.setEnableCamera(true);
  storage.setEnableMic(true);
  auto devices = std::make_shared<vm::FakeCaptureDevices>();  // no camera, no microphone
  auto capture = std::make_shared<vm::LibavMediaCapture>(vm::LibavMediaCapture::InputFormats{"lavfi", "lavfi"});
  auto camera = std::make_shared<vm::CameraManager>(devices, capture, [] { return std::nullopt; });
  auto microphone = std::make_shared<vm::MicManager>(devices, capture, [] { return std::nullopt; });
  RecordingShell shell(devices, camera, microphone);
  auto& picker = shell.picker;
  vm::AppDelegate& delegate = *shell.delegate;

  clickRecordingItem(delegate);
  ASSERT_TRUE(picker->isOpen());
  vm::RecordingPickerWindow* panel = picker->windows().front();
  ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
  auto toast = [] () -> vm::ToastWindow* {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* toast = qobject_cast<vm::ToastWindow*>(widget);
      if (toast && toast->isVisible() && toast->title() == "No camera found") return toast;
    }
    return nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return toast() && toast()->windowHandle() && toast()->windowHandle()->isExposed(); }));
  EXPECT_TRUE(waitUntil([&] {
    return picker->cameraConnected() == std::optional<bool>(false) &&
           picker->microphoneConnected() == std::optional<bool>(false);
  }));

  // Where the X server stacks the two: query_tree lists the root's children bottom to top.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(connection));
  auto toastAbovePicker = [&] {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int toastAt = -1, pickerAt = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (toast() && children[i] == xcb_window_t(toast()->winId())) toastAt = i;
      if (children[i] == xcb_window_t(panel->winId())) pickerAt = i;
    }
    free(tree);
    return toastAt > pickerAt && pickerAt >= 0;
  };
  EXPECT_TRUE(waitUntil(toastAbovePicker));
  // Raising the picker again (as taking the keyboard does) brings the toast back over it.
  panel->raise();
  EXPECT_TRUE(waitUntil(toastAbovePicker));
  xcb_disconnect(connection);
  // The notice stands clear of the picker's instructions and badges, and every text of the
  // picker reads at 4.5:1 on the screen as it is drawn.
  ASSERT_TRUE(waitUntil([&] {
    const auto tags = panel->tags();
    return std::any_of(tags.begin(), tags.end(), [](const auto& tag) { return tag.text.contains("No camera found"); });
  }));
  const QImage shown = screen();
  ASSERT_TRUE(toast()) << "the notice is still up";
  const QRect notice = toast()->toastGeometry();
  for (const auto& tag : panel->tags()) {
    const QRect backing = tag.backing.translated(QPointF(panel->geometry().topLeft())).toAlignedRect();
    EXPECT_FALSE(backing.intersects(notice)) << tag.text.toStdString() << " is under the notice";
    const QRect text = tag.textRect.translated(QPointF(panel->geometry().topLeft())).toAlignedRect();
    const auto contrast = glimmerpad_test::measureText(shown, text, tag.text.toStdString(), tag.font.pixelSize(),
                                                       vm::RecordingPickerWindow::tagInk());
    EXPECT_TRUE(contrast.readable()) << "\"" << contrast.text << "\" drawn at " << contrast.drawnWith
                                     << ":1, strongest pixel " << contrast.inked << ":1 on "
                                     << contrast.background.name().toStdString();
  }
  shown.save(glimmerpad_test::artifactsDir() + "/recording-picker-no-camera.png");

  glimmerpad_test::XTestPerson person;
  person.tap(0xff1b);  // Escape
  EXPECT_TRUE(waitUntil([&] { return !picker->isOpen(); }));
}

}  // namespace
