// The person's recording workflow on the delegate: picker outcomes, the recorder's start and
// stop (and their failures), the indicator and border while recording, the clipboard summary.
#include <gtest/gtest.h>

#include <QPushButton>

#include "../recording/RecordingFixture.h"
#include "app/AppDelegate.h"
#include "app/CameraService.h"
#include "platform/CaptureDevices.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeCompositorInfo.h"
#include "recording/ui/HumanRecordingWorkflow.h"
#include "recording/ui/RecordingBorderWindow.h"
#include "recording/ui/RecordingDimWindow.h"
#include "recording/ui/RecordingIndicatorWindow.h"
#include "recording/ui/RecordingTargetPicker.h"

using namespace recording_test;
using glimmerpad_test::waitUntil;

namespace {

// Holds the completion until the test answers as the person would.
class ScriptedPicker : public vm::RecordingTargetPicker {
 public:
  void show(Completion completion) override {
    ++shows;
    pending = std::move(completion);
  }
  void answer(std::optional<vm::RecordingTarget> target) {
    auto completion = std::move(pending);
    pending = nullptr;
    completion(std::move(target));
  }
  Completion pending;
  int shows = 0;
};

// A webcam whose permission answer can be held back, as the device probe takes its time.
class CountingCamera : public vm::CameraService {
 public:
  bool requestPermission() override {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !holding_; });
    return permitted;
  }
  void start() override { ++starts; }
  void stop() override { ++stops; }
  QImage latestFrame() const override { return {}; }

  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    released_.notify_all();
  }

  std::atomic<bool> permitted{true};
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool holding_ = false;
};

class WorkflowTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    clipboard_ = vm::FakeClipboard::install();
    recorder_.reset();
    shared_ = std::make_shared<vm::ScreenRecorder>(frames_, writer_, vm::ScreenRecorder::Ticks::manual);
    workflow_ = std::make_shared<vm::HumanRecordingWorkflow>(shared_, picker_, camera_);
    services_.recording = workflow_;
    vm::AppDelegate::Environment env;
    env.services = &services_;
    env.devices = std::make_shared<vm::NoCaptureDevices>();
    env.terminate = [] {};
    delegate_ = std::make_unique<vm::AppDelegate>(env);
  }
  void TearDown() override {
    delegate_.reset();
    try {
      if (shared_->isRecording()) shared_->stopRecording();
    } catch (const std::exception&) {
    }
  }

  void startRecordingOf(const vm::RecordingTarget& target) {
    delegate_->toggleRecording();
    ASSERT_TRUE(picker_->pending);
    picker_->answer(target);
    ASSERT_TRUE(waitUntil([&] { return delegate_->isRecording; }));
  }

  std::shared_ptr<vm::FakeClipboard> clipboard_;
  std::shared_ptr<vm::ScreenRecorder> shared_;
  std::shared_ptr<ScriptedPicker> picker_ = std::make_shared<ScriptedPicker>();
  std::shared_ptr<CountingCamera> camera_ = std::make_shared<CountingCamera>();
  std::shared_ptr<vm::HumanRecordingWorkflow> workflow_;
  vm::AppServices services_;
  std::unique_ptr<vm::AppDelegate> delegate_;
};

TEST(RecordingTargetLabel, NamesWhatIsRecorded) {
  const struct {
    vm::RecordingTarget target;
    QString label;
  } cases[] = {
      {vm::RecordingTarget::window("Safari", 4), "Safari"},
      {vm::RecordingTarget::fullScreen(1), "Full Screen"},
      {vm::RecordingTarget::region(QRectF(10, 20, 412.7, 300.2), 1), "Region (412×300)"},
  };
  for (const auto& c : cases) EXPECT_EQ(vm::HumanRecordingWorkflow::targetLabel(c.target), c.label);
}

TEST_F(WorkflowTest, WindowRecordingShowsItsWindowsAndStopPutsTheSummaryOnTheClipboard) {
  startRecordingOf(vm::RecordingTarget::window("Firefox", kWindowId));
  EXPECT_FALSE(delegate_->isStartingRecording);
  EXPECT_EQ(delegate_->recordingAppName, "Firefox");
  auto* indicator = qobject_cast<vm::RecordingIndicatorWindow*>(delegate_->recordingIndicator.data());
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(indicator->isVisible());
  EXPECT_TRUE(indicator->labelText().startsWith("● Recording Firefox  0:0"));
  auto* border = qobject_cast<vm::RecordingBorderWindow*>(delegate_->recordingBorder.data());
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->globalFrame(), QRectF(95, 45, kFrameWidth + 10, kFrameHeight + 10));
  const QString dir = *shared_->currentSessionDir();

  indicator->stopButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !delegate_->isRecording; }));
  EXPECT_FALSE(shared_->isRecording());
  EXPECT_TRUE(delegate_->recordingAppName.isEmpty());
  EXPECT_TRUE(waitUntil([&] { return !delegate_->recordingIndicator && !delegate_->recordingBorder; }));
  EXPECT_EQ(camera_->stops, 1);
  const QString path = vm::StorageManager::shared().displayPath(dir);
  EXPECT_TRUE(path.startsWith("~")) << path.toStdString();
  EXPECT_EQ(clipboard_->text().value_or(""), "[Glimmerpad] Recording of Firefox\nSession: " + path +
                                                 "/\nTimeline: " + path + "/SESSION.md\nStart frame: " + path +
                                                 "/frame-000-start.png\n");
}

TEST_F(WorkflowTest, RegionAndDisplayTargetsGetABorderAroundTheirArea) {
  startRecordingOf(vm::RecordingTarget::region(QRectF(100, 100, 400, 300), 1));
  EXPECT_EQ(delegate_->recordingAppName, "Region (400×300)");
  auto* border = qobject_cast<vm::RecordingBorderWindow*>(delegate_->recordingBorder.data());
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->globalFrame(), QRectF(95, 95, 410, 310));
  delegate_->toggleRecording();
  ASSERT_TRUE(waitUntil([&] { return !delegate_->isRecording; }));

  startRecordingOf(vm::RecordingTarget::fullScreen(1));
  border = qobject_cast<vm::RecordingBorderWindow*>(delegate_->recordingBorder.data());
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->globalFrame(), QRectF(-5, -5, 1930, 1090));
}

TEST_F(WorkflowTest, DimPanelsLeaveTheTargetClearAndNeedACompositor) {
  desktop_->addDisplay(2, QRectF(1920, 0, 1280, 1024));
  auto compositor = vm::FakeCompositorInfo::install(true);
  const struct {
    vm::RecordingTarget target;
    std::vector<std::pair<uint32_t, std::optional<QRectF>>> panels;  // screen, hole
  } cases[] = {
      // The window's hole on its own screen; on the other one it lies outside the panel.
      {vm::RecordingTarget::window("Firefox", kWindowId),
       {{1, QRectF(100, 50, kFrameWidth, kFrameHeight)}, {2, QRectF(-1820, 50, kFrameWidth, kFrameHeight)}}},
      {vm::RecordingTarget::region(QRectF(2000, 100, 400, 300), 2),
       {{1, QRectF(2000, 100, 400, 300)}, {2, QRectF(80, 100, 400, 300)}}},
      // Only the screen that is not recorded darkens.
      {vm::RecordingTarget::fullScreen(1), {{2, std::nullopt}}},
  };
  for (const auto& c : cases) {
    startRecordingOf(c.target);
    ASSERT_EQ(delegate_->recordingDimWindows.size(), c.panels.size());
    for (size_t i = 0; i < c.panels.size(); ++i) {
      auto* panel = qobject_cast<vm::RecordingDimWindow*>(delegate_->recordingDimWindows[i].data());
      ASSERT_NE(panel, nullptr);
      EXPECT_EQ(panel->cutout(), c.panels[i].second) << i;
    }
    delegate_->toggleRecording();
    ASSERT_TRUE(waitUntil([&] { return !delegate_->isRecording; }));
    EXPECT_TRUE(delegate_->recordingDimWindows.empty());
  }
  compositor->setCompositing(false);
  startRecordingOf(vm::RecordingTarget::fullScreen(1));
  EXPECT_TRUE(delegate_->recordingDimWindows.empty());
}

TEST_F(WorkflowTest, CancelledPickerLeavesEverythingIdle) {
  delegate_->toggleRecording();
  EXPECT_TRUE(delegate_->isStartingRecording);
  // A second press while the picker is open does not open another one.
  delegate_->toggleRecording();
  EXPECT_EQ(picker_->shows, 1);
  picker_->answer(std::nullopt);
  EXPECT_FALSE(delegate_->isStartingRecording);
  EXPECT_FALSE(delegate_->isRecording);
  EXPECT_FALSE(shared_->isRecording());
  EXPECT_EQ(camera_->stops, 1);
  EXPECT_FALSE(delegate_->recordingIndicator);
}

TEST_F(WorkflowTest, RefusedStartReturnsToIdleWithoutWindows) {
  // An agent's recording holds the recorder.
  shared_->startRecording(vm::RecordingTarget::window("Firefox", kWindowId), 1000, "mcp");
  delegate_->toggleRecording();
  picker_->answer(vm::RecordingTarget::fullScreen(1));
  ASSERT_TRUE(waitUntil([&] { return !delegate_->isStartingRecording; }));
  EXPECT_FALSE(delegate_->isRecording);
  EXPECT_FALSE(delegate_->recordingIndicator);
  EXPECT_FALSE(delegate_->recordingBorder);
  EXPECT_EQ(camera_->stops, 1);
}

TEST_F(WorkflowTest, FailedStopKeepsTheRecordingStateAndWindows) {
  startRecordingOf(vm::RecordingTarget::window("Firefox", kWindowId));
  clipboard_->setText("before");
  // The agent's stop tool got there first.
  shared_->stopRecording();
  bool finished = false;
  workflow_->stopHumanRecording(*delegate_, [&] { finished = true; });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_TRUE(delegate_->isRecording);
  EXPECT_TRUE(delegate_->recordingIndicator);
  EXPECT_EQ(clipboard_->text().value_or(""), "before");
}

}  // namespace
