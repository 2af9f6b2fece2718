// The person's recording workflow on the delegate: picker outcomes, the recorder's start and
// stop (and their failures), the indicator and border while recording, the clipboard summary.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "../recording/RecordingFixture.h"
#include "app/AppDelegate.h"
#include "app/CameraService.h"
#include "platform/CaptureDevices.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeCompositorInfo.h"
#include "platform/fake/FakeWindowWatcher.h"
#include "recordingwindows/CameraBubbleWindow.h"
#include "core/Log.h"
#include "core/KeyboardShortcuts.h"
#include "core/StorageManager.h"
#include "recordingwindows/HumanRecordingWorkflow.h"
#include "recordingwindows/RecordingBorderWindow.h"
#include "recordingwindows/RecordingDimWindow.h"
#include "recordingwindows/RecordingIndicatorWindow.h"
#include "recordingwindows/RecordingTargetPicker.h"
#include "widgets/ToastWindow.h"

using namespace recording_test;
using glimmerpad_test::waitUntil;

namespace {

// Holds the completion until the test answers as the person would.
class ScriptedPicker : public vm::RecordingTargetPicker {
 public:
  void show(Completion completion) override {
    // Counted so that a test can tell whether a second press opened the picker again.
    ++shows;
    pending = std::move(completion);
  }
  void answer(std::optional<vm::RecordingTarget> target) {
    // The completion is taken out and the member cleared before the call, because the completion
    // may show the picker again and store a new one. A moved-from std::function has no defined
    // content, hence the explicit null.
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
    // Counted before waiting, so a test can see that the check has arrived while it is still held
    // back.
    ++asks;
    std::unique_lock lock(mutex_);
    // Blocks the calling thread until release. The predicate lets it through at once when nothing
    // is held and sends it back to waiting after a spurious wakeup.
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
    // Notified after the lock is gone, so the woken thread can take the mutex straight away.
    released_.notify_all();
  }

  // The answers and counters are atomic because the permission check runs on another thread than
  // the test that sets and reads them.
  std::atomic<bool> permitted{true};
  std::atomic<bool> present{true};
  bool hasDevice() const override { return present; }
  std::atomic<int> asks{0};
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool holding_ = false;
};

// Puts a real workflow and delegate on top of the recorder fixture, with the picker, camera and
// clipboard faked. Tests press the toggle on the delegate, answer through the picker and then look
// at the workflow and the recorder.
class WorkflowTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    clipboard_ = vm::FakeClipboard::install();
    // The base fixture's recorder goes first, as the new one takes over the same frame source and
    // writer.
    recorder_.reset();
    // With manual ticks the recorder does not capture on a clock of its own, so the tests do not
    // depend on timing.
    shared_ = std::make_shared<vm::ScreenRecorder>(vm::StorageManager::shared(), frames_, writer_,
                                                   vm::ScreenRecorder::Ticks::manual);
    workflow_ = std::make_shared<vm::HumanRecordingWorkflow>(vm::StorageManager::shared(), shared_, picker_, camera_);
    services_.recording = workflow_;
    vm::AppDelegate::Environment env;
    env.storage = &vm::StorageManager::shared();
    env.shortcuts = &vm::KeyboardShortcuts::shared();
    // The delegate gets a plain pointer, so services_ must outlive it. It is declared before
    // delegate_ and the delegate is reset first in TearDown.
    env.services = &services_;
    env.devices = std::make_shared<vm::NoCaptureDevices>();
    env.terminate = [] {};
    delegate_ = std::make_unique<vm::AppDelegate>(env);
  }
  void TearDown() override {
    delegate_.reset();
    // Some tests leave a recording running. Stopping it can throw, for instance when its folder is
    // gone, and that must not fail the test afterwards.
    try {
      if (shared_->isRecording()) shared_->stopRecording();
    } catch (const std::exception&) {
    }
  }

  // Takes an idle workflow to a running recording; called while recording, the toggle would stop
  // instead. A failed ASSERT in here leaves only this helper, not the calling test.
  void startRecordingOf(const vm::RecordingTarget& target) {
    delegate_->toggleRecording();
    // The picker opens within the toggle call itself, so there is no wait before answering.
    ASSERT_TRUE(picker_->pending);
    picker_->answer(target);
    ASSERT_TRUE(waitUntil([&] { return workflow_->isRecording(); }));
  }

  std::shared_ptr<vm::FakeClipboard> clipboard_;
  std::shared_ptr<vm::ScreenRecorder> shared_;
  std::shared_ptr<ScriptedPicker> picker_ = std::make_shared<ScriptedPicker>();
  std::shared_ptr<CountingCamera> camera_ = std::make_shared<CountingCamera>();
  std::shared_ptr<vm::HumanRecordingWorkflow> workflow_;
  vm::AppServices services_;
  std::unique_ptr<vm::AppDelegate> delegate_;
};

// Region sizes are cut to whole points, not rounded: 412.7 becomes 412.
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
  EXPECT_FALSE(workflow_->isStartingRecording());
  EXPECT_EQ(workflow_->recordingLabel(), "Firefox");
  auto* indicator = workflow_->indicator();
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(indicator->isVisible());
  // The last digit of the time is left out, so the check holds for the first ten seconds.
  EXPECT_TRUE(indicator->labelText().startsWith("● Recording Firefox  0:0"));
  auto* border = workflow_->border();
  ASSERT_NE(border, nullptr);
  // The border lies 5 points outside the window on each side: origin (100, 50) becomes (95, 45),
  // and width and height grow by 10.
  EXPECT_EQ(border->globalFrame(), QRectF(95, 45, kFrameWidth + 10, kFrameHeight + 10));
  // Read while recording, because the summary is checked after the stop, when the recorder no
  // longer has a current session.
  const QString dir = *shared_->currentSessionDir();

  // Stops by the indicator's own button; other tests stop by the toggle.
  indicator->stopButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !workflow_->isRecording(); }));
  EXPECT_FALSE(shared_->isRecording());
  EXPECT_TRUE(workflow_->recordingLabel().isEmpty());
  // Waited for on its own, since the windows may go slightly later than the recording state.
  EXPECT_TRUE(waitUntil([&] { return !workflow_->indicator() && !workflow_->border(); }));
  EXPECT_EQ(camera_->stops, 1);
  const QString path = vm::StorageManager::shared().displayPath(dir);
  EXPECT_TRUE(path.startsWith("~")) << path.toStdString();
  // The summary names the folder, its SESSION.md and the start frame, with the home folder
  // shortened to "~" in each path.
  EXPECT_EQ(clipboard_->text().value_or(""), "[Glimmerpad] Recording of Firefox\nSession: " + path +
                                                 "/\nTimeline: " + path + "/SESSION.md\nStart frame: " + path +
                                                 "/frame-000-start.png\n");
}

TEST_F(WorkflowTest, RegionAndDisplayTargetsGetABorderAroundTheirArea) {
  startRecordingOf(vm::RecordingTarget::region(QRectF(100, 100, 400, 300), 1));
  EXPECT_EQ(workflow_->recordingLabel(), "Region (400×300)");
  auto* border = workflow_->border();
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->globalFrame(), QRectF(95, 95, 410, 310));
  delegate_->toggleRecording();
  ASSERT_TRUE(waitUntil([&] { return !workflow_->isRecording(); }));

  startRecordingOf(vm::RecordingTarget::fullScreen(1));
  // Fetched again, because the pointer from before belongs to the first recording's border.
  border = workflow_->border();
  ASSERT_NE(border, nullptr);
  // Around a whole display the border falls outside the screen: it starts at -5 and ends at 1925
  // across and 1085 down.
  EXPECT_EQ(border->globalFrame(), QRectF(-5, -5, 1930, 1090));
}

TEST_F(WorkflowTest, DimPanelsLeaveTheTargetClearAndNeedACompositor) {
  // The second display starts at x = 1920. Holes are given in the panel's own coordinates, so the
  // window at 100 becomes 100 - 1920 = -1820 there, and the region at 2000 becomes 80.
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
    // An ASSERT, since the loop below indexes both lists by the same number.
    ASSERT_EQ(workflow_->dimWindows().size(), c.panels.size());
    for (size_t i = 0; i < c.panels.size(); ++i) {
      auto* panel = workflow_->dimWindows()[i];
      ASSERT_NE(panel, nullptr);
      EXPECT_EQ(panel->cutout(), c.panels[i].second) << i;
    }
    delegate_->toggleRecording();
    ASSERT_TRUE(waitUntil([&] { return !workflow_->isRecording(); }));
    // The panels are gone as soon as the recording state is, so each case starts from an empty
    // list.
    EXPECT_TRUE(workflow_->dimWindows().empty());
  }
  // Without compositing no panel is made at all, not even for a target that had one before.
  compositor->setCompositing(false);
  startRecordingOf(vm::RecordingTarget::fullScreen(1));
  EXPECT_TRUE(workflow_->dimWindows().empty());
}

TEST_F(WorkflowTest, CancelledPickerLeavesEverythingIdle) {
  delegate_->toggleRecording();
  // The workflow counts as starting from the moment the picker opens, which is what keeps a second
  // press from opening another.
  EXPECT_TRUE(workflow_->isStartingRecording());
  // A second press while the picker is open does not open another one.
  delegate_->toggleRecording();
  EXPECT_EQ(picker_->shows, 1);
  picker_->answer(std::nullopt);
  EXPECT_FALSE(workflow_->isStartingRecording());
  EXPECT_FALSE(workflow_->isRecording());
  EXPECT_FALSE(shared_->isRecording());
  // A cancel turns the camera off as well, since a bubble may already have started it during the
  // choice.
  EXPECT_EQ(camera_->stops, 1);
  EXPECT_FALSE(workflow_->indicator());
}

TEST_F(WorkflowTest, RefusedStartReturnsToIdleWithoutWindows) {
  // An agent's recording holds the recorder.
  shared_->startRecording(vm::RecordingTarget::window("Firefox", kWindowId), 1000, "mcp");
  // The picker still opens while the recorder is taken; the refusal comes only after a target is
  // chosen.
  delegate_->toggleRecording();
  picker_->answer(vm::RecordingTarget::fullScreen(1));
  ASSERT_TRUE(waitUntil([&] { return !workflow_->isStartingRecording(); }));
  EXPECT_FALSE(workflow_->isRecording());
  EXPECT_FALSE(workflow_->indicator());
  EXPECT_FALSE(workflow_->border());
  // A refused start cleans up like a cancel, with one stop of the camera.
  EXPECT_EQ(camera_->stops, 1);
}

// --- the webcam bubble ---

class BubbleWorkflowTest : public WorkflowTest {
 protected:
  // Adds a fake window watcher and turns the camera setting on; it must be on before the toggle,
  // which is when the camera check starts.
  void SetUp() override {
    WorkflowTest::SetUp();
    watcher_ = vm::FakeWindowWatcher::install();
    vm::StorageManager::shared().setEnableCamera(true);
  }
  void TearDown() override {
    // Lets go of a check that a failed test may have left waiting, before the delegate is taken
    // down. Otherwise its thread would stay blocked.
    camera_->release();
    WorkflowTest::TearDown();
    vm::WindowWatcher::setShared(nullptr);
  }
  // Null until the camera check is through and the camera has started, so tests wait for it.
  vm::CameraBubbleWindow* bubble() const {
    return workflow_->cameraBubble();
  }
  // Valid only while recording, as the same toggle would otherwise open the picker.
  void stop() {
    delegate_->toggleRecording();
    ASSERT_TRUE(waitUntil([&] { return !workflow_->isRecording(); }));
  }

  std::shared_ptr<vm::FakeWindowWatcher> watcher_;
};

// Looks through the application's top-level widgets. Their order is not defined, so comparisons of
// the result expect one title at most.
QStringList visibleToastTitles() {
  QStringList titles;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* toast = qobject_cast<vm::ToastWindow*>(widget); toast && toast->isVisible()) titles << toast->title();
  }
  return titles;
}

// Deletes hidden toasts too, so none can turn up in a later check. topLevelWidgets returns a list
// of its own, which stays valid while widgets are deleted.
void closeToasts() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<vm::ToastWindow*>(widget)) delete widget;
  }
}

// The circle is held as fractions of the target, which are quotients of doubles and so compared
// with a small tolerance.
void expectCompositing(const vm::CameraCompositing& actual, const vm::CameraCompositing& expected) {
  EXPECT_EQ(actual.enabled, expected.enabled);
  EXPECT_NEAR(actual.relCenterX, expected.relCenterX, 1e-9);
  EXPECT_NEAR(actual.relCenterY, expected.relCenterY, 1e-9);
  EXPECT_NEAR(actual.diameterFraction, expected.diameterFraction, 1e-9);
}

// The bubble moves only if its centre is outside the target. For the first region it goes to 500 -
// 120 - 12 = 368 and 400 - 120 - 12 = 268; its centre (428, 328) is then 328/400 across and
// 228/300 down, and its diameter 120/400 = 0.3 of the width. In the last case the centre is
// inside, so it stays, though its lower edge at 1060 hangs 10 points below the region.
TEST_F(BubbleWorkflowTest, TheBubbleGoesIntoTheTargetAndIsCompositedWhereItIsSeen) {
  // The bubble opens at (1780, 940), 120 points, centre (1840, 1000).
  const struct {
    vm::RecordingTarget target;
    QRectF frame;
    QString snapLine;  // empty: not moved
    vm::CameraCompositing circle;
  } cases[] = {
      {vm::RecordingTarget::region(QRectF(100, 100, 400, 300), 1), QRectF(368, 268, 120, 120),
       "glimmerpad: camera snapped to bottom-right within region", {true, 328.0 / 400, 228.0 / 300, 0.3}},
      {vm::RecordingTarget::window("Firefox", kWindowId), QRectF(288, 158, 120, 120),
       "glimmerpad: camera snapped to bottom-right within Firefox", {true, 248.0 / 320, 168.0 / 240, 0.375}},
      {vm::RecordingTarget::fullScreen(1), QRectF(1780, 940, 120, 120), "",
       {true, 1840.0 / 1920, 1000.0 / 1080, 120.0 / 1920}},
      {vm::RecordingTarget::region(QRectF(1700, 900, 200, 150), 1), QRectF(1780, 940, 120, 120), "",
       {true, 0.7, 100.0 / 150, 0.6}},
  };
  for (const auto& c : cases) {
    vm::LogCapture log;
    // Counters run on through the cases, so each one compares with the value at its start.
    const int starts = camera_->starts;
    delegate_->toggleRecording();
    ASSERT_TRUE(waitUntil([&] { return bubble() != nullptr; }));
    EXPECT_EQ(camera_->starts, starts + 1);
    EXPECT_EQ(bubble()->globalFrame(), QRectF(1780, 940, 120, 120));
    // While the picker is open the person can still drag the bubble; it is locked once the target
    // is known.
    EXPECT_FALSE(bubble()->isLocked());
    picker_->answer(c.target);
    ASSERT_TRUE(waitUntil([&] { return workflow_->isRecording(); }));
    vm::CameraBubbleWindow* shown = bubble();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->globalFrame(), c.frame) << c.snapLine.toStdString();
    EXPECT_TRUE(shown->isLocked());
    // Exactly one line counts as snapped, so a case that should move the bubble fails if it snaps
    // twice.
    const bool snapped = log.lines().filter("camera snapped").size() == 1;
    EXPECT_EQ(snapped, !c.snapLine.isEmpty());
    if (snapped) {
      EXPECT_TRUE(log.contains(c.snapLine));
    }
    expectCompositing(shared_->cameraCompositing(), c.circle);

    const int stops = camera_->stops;
    stop();
    EXPECT_EQ(workflow_->cameraBubble(), nullptr);
    EXPECT_EQ(camera_->stops, stops + 1);
    // The circle is switched off with the recording, so a following one without a camera does not
    // inherit it.
    EXPECT_FALSE(shared_->cameraCompositing().enabled);
  }
}

TEST_F(BubbleWorkflowTest, BubbleBorderAndDimHoleFollowTheRecordedWindow) {
  auto compositor = vm::FakeCompositorInfo::install(true);
  startRecordingOf(vm::RecordingTarget::window("Firefox", kWindowId));
  // Recording may be reported before the bubble is in place, and the watches are complete only
  // once it is locked.
  ASSERT_TRUE(waitUntil([&] { return bubble() && bubble()->isLocked(); }));
  EXPECT_EQ(bubble()->trackedWindowId(), kWindowId);
  EXPECT_EQ(watcher_->watchCount(kWindowId), 3u);  // bubble, border, dim panel: no polling
  const QRectF before = bubble()->globalFrame();
  const QRectF moved(300, 150, kFrameWidth, kFrameHeight);  // 200 right, 100 down
  watcher_->move(kWindowId, moved);
  // The bubble keeps its place in the window: it moves by exactly what the window moved.
  EXPECT_EQ(bubble()->globalFrame(), before.translated(200, 100));
  auto* border = workflow_->border();
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->globalFrame(), vm::RecordingBorderWindow::frameAround(moved));
  ASSERT_EQ(workflow_->dimWindows().size(), 1u);
  auto* dim = workflow_->dimWindows()[0];
  ASSERT_NE(dim, nullptr);
  // The single display starts at (0, 0), so the hole in panel coordinates equals the window's
  // frame on the desktop.
  EXPECT_EQ(dim->cutout(), moved);
  stop();
  // Stopping gives back all three watches, the bubble's, the border's and the panel's.
  EXPECT_EQ(watcher_->watchCount(kWindowId), 0u);
  compositor->setCompositing(false);
}

TEST_F(BubbleWorkflowTest, NoBubbleWithoutTheCameraOrItsPermission) {
  const struct {
    bool enabled;
    bool permitted;
    bool present;
    int starts;
    QString line;
    QStringList toasts;  // the person is told only when no camera is there at all
  } cases[] = {
      {false, true, true, 0, "", {}},
      {true, false, true, 0, "glimmerpad: camera permission denied, skipping bubble", {}},
      {true, false, false, 0, "glimmerpad: camera is on but no camera is connected, skipping bubble",
       {"No camera found"}},
  };
  for (const auto& c : cases) {
    vm::StorageManager::shared().setEnableCamera(c.enabled);
    camera_->permitted = c.permitted;
    // In the last case permission is refused too, yet the log names the missing camera: that is
    // the reason reported, and the one that shows a toast.
    camera_->present = c.present;
    closeToasts();  // of earlier recordings
    // Starts before the toggle, so that a line written early by the check is not missed.
    vm::LogCapture log;
    delegate_->toggleRecording();
    // Waiting for the line makes sure the check is over before the target is chosen. With the
    // camera off no check takes place, so there is no line.
    if (!c.line.isEmpty()) {
      ASSERT_TRUE(waitUntil([&] { return log.contains(c.line); }));
    }
    picker_->answer(vm::RecordingTarget::region(QRectF(100, 100, 400, 300), 1));
    ASSERT_TRUE(waitUntil([&] { return workflow_->isRecording(); }));
    EXPECT_EQ(workflow_->cameraBubble(), nullptr);
    EXPECT_EQ(camera_->starts, c.starts);
    EXPECT_FALSE(shared_->cameraCompositing().enabled);
    // The result is left unused on purpose: if no toast comes, the comparison below reports it
    // together with the expected title.
    if (!c.toasts.isEmpty()) waitUntil([&] { return !visibleToastTitles().isEmpty(); });
    EXPECT_EQ(visibleToastTitles(), c.toasts);
    // Cleared before the stop, which may show a toast of its own; that one is cleared after it.
    closeToasts();
    stop();
    closeToasts();
  }
}

// Either way the cancel itself stops the camera once. A check that ends later then starts nothing,
// giving 0 starts and 1 stop; a camera already started brings a late bubble, which is dropped with
// a second stop.
TEST_F(BubbleWorkflowTest, ACancelBeforeTheBubbleArrivesLeavesNoBubbleAndTheCameraOff) {
  const struct {
    const char* when;
    bool duringCheck;  // else after the camera started, before the bubble opened
    QString line;
    int starts;
    int stops;
  } cases[] = {
      {"during the camera check", true,
       "glimmerpad: camera check came back after the picker closed; camera not started", 0, 1},
      // The camera the late bubble started goes off again.
      {"while the camera starts", false,
       "glimmerpad: camera bubble arrived after the picker closed; camera stopped", 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    camera_->starts = 0;
    camera_->stops = 0;
    vm::LogCapture log;
    if (c.duringCheck) camera_->hold();
    delegate_->toggleRecording();
    // The wait ends as soon as the start is counted, so the cancel comes before the bubble has
    // opened.
    if (!c.duringCheck) {
      ASSERT_TRUE(waitUntil([&] { return camera_->starts == 1; }));
    }
    picker_->answer(std::nullopt);
    // Checked straight after the answer: the cancel does not wait for the check that is still
    // held.
    EXPECT_EQ(camera_->stops, 1);
    // Changes nothing in the second case, where the camera was never held.
    camera_->release();
    ASSERT_TRUE(waitUntil([&] { return log.contains(c.line); }));
    EXPECT_EQ(camera_->starts, c.starts);
    EXPECT_EQ(camera_->stops, c.stops);
    EXPECT_EQ(workflow_->cameraBubble(), nullptr);
    // Searches the application as well, since a bubble could be on the screen without the workflow
    // knowing of it.
    for (QWidget* widget : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<vm::CameraBubbleWindow*>(widget) && widget->isVisible());
  }
}

// Opening a camera can take a while; the check waits for it on a thread of the workflow's own,
// so Qt's shared pool (two threads in the tests, as on a small machine) stays free for the
// picture work others hand it meanwhile.
TEST_F(BubbleWorkflowTest, TheCameraCheckTakesNoThreadOfTheSharedPool) {
  camera_->hold();
  delegate_->toggleRecording();
  // From here on the check is known to sit blocked in requestPermission, so a pool thread used for
  // it would be counted as active.
  ASSERT_TRUE(waitUntil([&] { return camera_->asks == 1; }));
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
  camera_->release();
  ASSERT_TRUE(waitUntil([&] { return bubble() != nullptr; }));
  // Closes the picker again, so the test does not end in the middle of a start.
  picker_->answer(std::nullopt);
}

TEST_F(BubbleWorkflowTest, ABubbleArrivingAfterTheTargetWasChosenGoesIntoIt) {
  camera_->hold();
  // The recording does not wait for the camera: it starts without a bubble while the check is
  // still held.
  startRecordingOf(vm::RecordingTarget::region(QRectF(100, 100, 400, 300), 1));
  EXPECT_EQ(workflow_->cameraBubble(), nullptr);
  EXPECT_FALSE(shared_->cameraCompositing().enabled);
  camera_->release();
  ASSERT_TRUE(waitUntil([&] { return bubble() != nullptr; }));
  EXPECT_TRUE(bubble()->isLocked());
  // The late bubble snaps and locks just as one that was there during the choice, with the same
  // place and circle for this region.
  EXPECT_EQ(bubble()->globalFrame(), QRectF(368, 268, 120, 120));
  expectCompositing(shared_->cameraCompositing(), {true, 328.0 / 400, 228.0 / 300, 0.3});
}

TEST_F(BubbleWorkflowTest, ARefusedStartClosesTheBubbleAndLeavesTheAgentsRecordingAlone) {
  shared_->startRecording(vm::RecordingTarget::window("Firefox", kWindowId), 1000, "mcp");
  delegate_->toggleRecording();
  ASSERT_TRUE(waitUntil([&] { return bubble() != nullptr; }));
  // A QPointer turns null when the bubble is deleted, so the later check accepts a bubble that is
  // deleted or merely hidden.
  QPointer<vm::CameraBubbleWindow> shown = bubble();
  picker_->answer(vm::RecordingTarget::region(QRectF(100, 100, 400, 300), 1));
  ASSERT_TRUE(waitUntil([&] { return !workflow_->isStartingRecording(); }));
  EXPECT_FALSE(workflow_->isRecording());
  EXPECT_EQ(workflow_->cameraBubble(), nullptr);
  EXPECT_TRUE(!shown || !shown->isVisible());
  EXPECT_EQ(camera_->stops, 1);
  // The agent's recording goes on, and the person's bubble must not show up in its pictures.
  EXPECT_FALSE(shared_->cameraCompositing().enabled);
}

TEST_F(BubbleWorkflowTest, StopAfterAnAgentStoppedTheRecordingClearsTheScreenAndLeavesTheAgentAlone) {
  auto compositor = vm::FakeCompositorInfo::install(true);
  const struct {
    const char* what;
    bool agentStartsItsOwn;  // the agent's stop_recording, then its start_recording
  } cases[] = {{"stopped", false}, {"replaced", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    closeToasts();
    startRecordingOf(vm::RecordingTarget::region(QRectF(100, 100, 400, 300), 1));
    ASSERT_TRUE(waitUntil([&] { return bubble() && bubble()->isLocked(); }));
    ASSERT_FALSE(workflow_->dimWindows().empty());
    // Kept as QPointers because the workflow forgets its windows on stop; these still tell whether
    // one of them is left on the screen.
    QPointer<QWidget> indicator = workflow_->indicator();
    QPointer<QWidget> border = workflow_->border();
    QPointer<QWidget> dim = workflow_->dimWindows().front();
    QPointer<vm::CameraBubbleWindow> shown = bubble();
    // Noted before the agent stops, as the log line must name the person's session and not the one
    // that replaced it.
    const QString personsSession = *shared_->recordingSessionId();
    // A marker: if it is still there after the stop, no summary was written over it.
    clipboard_->setText("before");

    // Stops the recorder directly, behind the workflow's back, so the workflow still believes that
    // it is recording.
    shared_->stopRecording();
    // Stays unset in the first case, where the final comparison then expects that no session is
    // running.
    QString agentsSession;
    if (c.agentStartsItsOwn)
      agentsSession = shared_->startRecording(vm::RecordingTarget::window("Firefox", kWindowId), 1000, "mcp");
    const int stops = camera_->stops;
    vm::LogCapture log;
    // The workflow has to notice that the recorder's session is no longer its own. It then clears
    // its windows and camera but leaves the recorder as it is.
    delegate_->toggleRecording();  // the person's Stop
    ASSERT_TRUE(waitUntil([&] { return !workflow_->isRecording(); }));
    EXPECT_TRUE(workflow_->recordingLabel().isEmpty());
    EXPECT_FALSE(workflow_->indicator() || workflow_->border() || workflow_->cameraBubble());
    EXPECT_TRUE(workflow_->dimWindows().empty());
    for (const QPointer<QWidget>& window : {indicator, border, dim, QPointer<QWidget>(shown.data())})
      EXPECT_TRUE(!window || !window->isVisible());
    EXPECT_EQ(camera_->stops, stops + 1);
    EXPECT_TRUE(log.contains("glimmerpad: recording was already stopped elsewhere (session " + personsSession + ")"));
    EXPECT_EQ(visibleToastTitles(), QStringList{"Recording already stopped"});
    EXPECT_EQ(clipboard_->text().value_or(""), "before");
    // The agent's recording is not the person's to stop.
    EXPECT_EQ(shared_->recordingSessionId().value_or(""), agentsSession);
    // The recorder has to be free again, or the next start would be refused.
    if (c.agentStartsItsOwn) shared_->stopRecording();

    // Ready for the next recording, which stops the ordinary way.
    startRecordingOf(vm::RecordingTarget::window("Firefox", kWindowId));
    EXPECT_TRUE(workflow_->indicator());
    stop();
    EXPECT_TRUE(clipboard_->text().value_or("").startsWith("[Glimmerpad] Recording of Firefox\n"));
  }
  compositor->setCompositing(false);
  closeToasts();
}

// Both stops come from the person, so the second is a plain failure in the log and not a recording
// stopped elsewhere. One "Recording saved" toast is shown, not two.
TEST_F(WorkflowTest, ASecondQuickStopOnlyWritesItsFailure) {
  startRecordingOf(vm::RecordingTarget::region(QRectF(100, 100, 400, 300), 1));
  closeToasts();
  vm::LogCapture log;
  int finished = 0;
  // There is no wait between the two calls, so the second is made before the first has reported
  // back.
  workflow_->stopHumanRecording([&] { ++finished; });
  workflow_->stopHumanRecording([&] { ++finished; });
  // The callback must run for a failed stop as well, or a caller waiting for it would hang.
  ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
  EXPECT_FALSE(workflow_->isRecording());
  EXPECT_TRUE(log.contains("glimmerpad: stop recording failed: Invalid arguments: Not recording."));
  EXPECT_TRUE(log.lines().filter("stopped elsewhere").isEmpty());
  EXPECT_EQ(visibleToastTitles(), QStringList{"Recording saved"});
  closeToasts();
}

}  // namespace

namespace {

// Gives an empty text both for a toast without a subtitle and for no such toast, so tests check
// the titles first.
QString visibleToastSubtitle(const QString& title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* toast = qobject_cast<vm::ToastWindow*>(widget); toast && toast->isVisible() && toast->title() == title)
      return toast->subtitle().value_or(QString());
  }
  return {};
}

}  // namespace

// A data folder that cannot be written: the person is told, and the clipboard never names files
// that are not there.
TEST_F(WorkflowTest, AFolderThatCannotBeWrittenGivesAFailureToastAndNoClipboardText) {
  const QString sessions = vm::StorageManager::shared().sessionsDir();
  // Makes sure there is a folder to move aside, even if nothing has been recorded yet.
  QDir().mkpath(sessions);
  ASSERT_TRUE(QDir().rename(sessions, sessions + ".moved"));
  // A plain file under the folder's name makes creating a session inside it fail, whatever rights
  // the test runs with.
  ASSERT_TRUE(glimmerpad_test::writeFile(sessions, "not a folder"));
  delegate_->toggleRecording();
  picker_->answer(vm::RecordingTarget::fullScreen(1));
  ASSERT_TRUE(waitUntil([&] { return !workflow_->isStartingRecording(); }));
  EXPECT_FALSE(workflow_->isRecording());
  ASSERT_TRUE(waitUntil([&] { return !visibleToastTitles().isEmpty(); }));
  EXPECT_EQ(visibleToastTitles(), QStringList{"Recording not started"});
  EXPECT_TRUE(visibleToastSubtitle("Recording not started").startsWith("Cannot write into ~/"));
  closeToasts();
  // The file goes first, because the folder can only be moved back to a free name.
  QFile::remove(sessions);
  ASSERT_TRUE(QDir().rename(sessions + ".moved", sessions));

  // A full disk stands in as a folder where a file is expected ("%1" is the session folder as shown).
  const struct {
    const char* name;
    bool removeFolder;        // the folder itself goes: nothing more can be written
    bool manifestBlocked;     // SESSION.md cannot be written, the rest of the folder stays
    bool videoFinishes;
    std::optional<double> playable;  // seconds of video the folder keeps
    QString title;
    QString subtitle;
    bool clipboard;
  } cases[] = {
      {"folder gone", true, false, false, std::nullopt, "Recording not saved", "Not a directory · nothing was copied",
       false},
      {"video lost", false, false, false, 3.0, "Recording saved in part",
       "Not saved: the video (the video could not be finished) · Copied to clipboard", true},
      {"manifest lost, video kept", false, true, true, 10.5, "Recording saved in part",
       "10.5 s of video · %1 (Is a directory)", false},
      {"manifest lost, no video kept", false, true, true, std::nullopt, "Recording not saved",
       "Is a directory · nothing was copied", false},
  };
  // Raw video is switched on and the fake writer really writes, so that each case has a video that
  // can be kept or lost.
  vm::StorageManager::shared().setSaveRawVideo(true);
  writer_->writes = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writer_->finishes = c.videoFinishes;
    // With the manifest lost this decides the title: 10.5 seconds of playable video make it "saved
    // in part", none makes it "not saved".
    writer_->playable = c.playable;
    clipboard_->setText("before");
    startRecordingOf(vm::RecordingTarget::fullScreen(1));
    // Read while recording, since the folder is damaged between start and stop.
    const QString dir = *shared_->currentSessionDir();
    if (c.removeFolder) {
      ASSERT_TRUE(QDir(dir).removeRecursively());
      // With a file in the folder's place each later write into it fails with "Not a directory".
      ASSERT_TRUE(glimmerpad_test::writeFile(dir, "not a folder"));
    }
    if (c.manifestBlocked) {
      // A folder named SESSION.md cannot be opened for writing, while the other files in the
      // session folder still can.
      ASSERT_TRUE(QDir().mkpath(dir + "/SESSION.md"));
    }
    delegate_->toggleRecording();
    // Waits for the toast too, which may come after the recording state has changed.
    ASSERT_TRUE(waitUntil([&] { return !workflow_->isRecording() && !visibleToastTitles().isEmpty(); }));
    EXPECT_EQ(visibleToastTitles(), QStringList{c.title});
    // The path is filled in only where the text has a place for it, as QString::arg warns when
    // there is none.
    EXPECT_EQ(visibleToastSubtitle(c.title),
              c.subtitle.contains("%1") ? c.subtitle.arg(vm::StorageManager::shared().displayPath(dir)) : c.subtitle);
    // The clipboard changes only when the manifest was written, since the summary points to it. A
    // lost video alone does not prevent the copy.
    EXPECT_EQ(clipboard_->text().value_or("") != "before", c.clipboard);
    // An old toast would end the next case's wait too early and add its title to the list.
    closeToasts();
    // Removes the plain file of the first case. In the other cases dir is a real folder, which
    // QFile::remove leaves alone.
    QFile::remove(dir);
  }
}
