// The person's recording with the webcam at a real X display: Record Screen from the status
// menu, the bubble over the picker, a region drawn after D and confirmed with Space, two seconds
// with a generated red camera, Stop from the menu. The video shows the camera circle where the
// bubble sat; nothing of ours stays on the screen. Screenshot of the bubble to build/artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QWindow>

#include <xcb/xcb.h>

#include "Mp4Probe.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "XTestPerson.h"
#include "app/AppDelegate.h"
#include "app/StatusMenuModel.h"
#include "core/StorageManager.h"
#include "platform/Clipboard.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "platform/fake/FakeCaptureDevices.h"
#include "platform/libav/LibavMediaCapture.h"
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
  auto recorder = std::make_shared<vm::ScreenRecorder>(std::make_shared<vm::ScreenCaptureFrameSource>(),
                                                       std::make_shared<vm::Mp4VideoOutput>(camera, nullptr));
  auto picker = std::make_shared<vm::RecordingPickerController>(vm::StorageManager::shared(), camera, nullptr);
  vm::AppServices services;
  services.camera = std::make_shared<vm::CameraManagerService>(camera);
  auto human = std::make_shared<vm::HumanRecordingWorkflow>(vm::StorageManager::shared(), recorder, picker, services.camera);
  vm::HumanRecordingWorkflow& workflow = *human;
  services.recording = human;
  vm::AppDelegate::Environment env;
  env.services = &services;
  env.devices = devices;
  env.terminate = [] {};
  vm::AppDelegate delegate(env);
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

}  // namespace
