// The person's recording at a real X display: the picker over a real window, a click on it, the
// indicator and border while recording, Stop on the indicator, the summary on the clipboard.
// Screenshots of the picker and of the recording go to build/artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QWindow>

#include "HumanRecordingRig.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "XTestPerson.h"
#include "core/WindowDiscovery.h"
#include "platform/Clipboard.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "recording/ScreenRecorder.h"
#include "recordingwindows/RecordingBorderWindow.h"
#include "recordingwindows/RecordingIndicatorWindow.h"
#include "recordingwindows/RecordingPickerController.h"
#include "recordingwindows/RecordingPickerWindow.h"

namespace {

using glimmerpad_test::waitUntil;

// Takes a fresh grab of the first listed display on each call, so a caller must first wait until
// what it wants to see has been drawn. There must be at least one display, since the list is
// indexed without a check.
QImage screen() {
  const auto displays = vm::DisplayProvider::shared()->displays();
  return vm::ScreenGrabber::shared()->captureDisplay(displays[0].id, displays[0].pixelSize, false);
}

TEST(RecordingUiX11, PickAWindowRecordItAndStopFromTheIndicator) {
  glimmerpad_test::loadTestFonts();
  glimmerpad_test::TestWindowProcess window;
  ASSERT_TRUE(window.start({"--class", "MoverApp", "--title", "Mover", "--geometry", "400x300+120+140",
                            "--color", "#ffffff", "--moving-block", "400"}));
  // A started process does not yet mean a window that can be found. Without this wait the picker
  // could open before discovery knows the window, and the hover below would have nothing to hit.
  ASSERT_TRUE(waitUntil([] { return !vm::WindowDiscovery::findWindows("moverapp").empty(); }));

  glimmerpad_test::HumanRecordingRig rig;
  auto& recorder = rig.recorder;
  auto& picker = rig.picker;
  vm::AppDelegate& delegate = *rig.delegate;
  vm::HumanRecordingWorkflow& workflow = *rig.workflow;
  glimmerpad_test::XTestPerson person;

  delegate.toggleRecording();
  ASSERT_TRUE(picker->isOpen());
  vm::RecordingPickerWindow* panel = picker->windows().front();
  ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
  // The window covers x 120 to 520 and y 140 to 440, so (300, 300) is well inside it.
  person.moveTo({300, 300});
  ASSERT_TRUE(waitUntil([&] { return panel->hoveredWindow().has_value(); }));
  // Copied while the picker is still open, because the click below closes it; the label and the
  // summary are compared with this name later.
  const QString appName = panel->hoveredWindow()->appName;
  // Lets pending repaints run, so that the screenshot can show the hover.
  QApplication::processEvents();
  screen().save(glimmerpad_test::artifactsDir() + "/recording-picker.png");

  // Press and release carry no position: they land where moveTo left the pointer.
  person.button(true);
  person.button(false);
  ASSERT_TRUE(waitUntil([&] { return workflow.isRecording(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(picker->isOpen());
  EXPECT_EQ(workflow.recordingLabel(), appName);
  auto* indicator = workflow.indicator();
  ASSERT_NE(indicator, nullptr);
  auto* border = workflow.border();
  ASSERT_NE(border, nullptr);
  // The border stands 5 pixels outside the window on every side: 120 - 5 = 115, 140 - 5 = 135, 400
  // + 10 = 410, 300 + 10 = 310.
  EXPECT_EQ(border->globalFrame(), QRectF(115, 135, 410, 310));
  ASSERT_TRUE(waitUntil([&] { return indicator->windowHandle() && indicator->windowHandle()->isExposed(); }));
  // Waiting past one full second first means the label only has to catch up with a time already
  // reached.
  ASSERT_TRUE(waitUntil([&] { return recorder->activeElapsed() > 1.2; }));
  ASSERT_TRUE(waitUntil([&] { return indicator->labelText().contains("0:01"); }));
  screen().save(glimmerpad_test::artifactsDir() + "/recording-indicator.png");

  // Read before Stop is clicked, while a session is known to be running, because the optional is
  // dereferenced unchecked.
  const QString dir = *recorder->currentSessionDir();
  QPushButton* stop = indicator->stopButton();
  // The button's centre is in its own coordinates, while the pointer moves in screen coordinates.
  person.moveTo(stop->mapToGlobal(stop->rect().center()));
  person.button(true);
  person.button(false);
  ASSERT_TRUE(waitUntil([&] { return !workflow.isRecording(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_TRUE(QFileInfo::exists(dir + "/SESSION.md"));
  // Polled rather than checked once, so the two windows may go a little later than the recording
  // state.
  EXPECT_TRUE(waitUntil([&] { return !workflow.indicator() && !workflow.border(); }));
  const QString summary = vm::Clipboard::shared()->text().value_or("");
  // Only the beginning is compared, as the rest of the path differs by session; "~/" requires the
  // home directory to be shortened.
  EXPECT_TRUE(summary.startsWith("[Glimmerpad] Recording of " + appName + "\nSession: ~/")) << summary.toStdString();
}

}  // namespace
