// The person's recording of a region on one screen with a compositor running: the dim panel
// darkens everything but the region, the border rings it, the pill stays above the dimming (also
// when a dim panel is raised later), and nothing is left after Stop.
// Screenshot: build/artifacts/recording-indicator-border-dim.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QWindow>

#include "HumanRecordingRig.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "XTestPerson.h"
#include "core/WindowDiscovery.h"
#include "platform/CompositorInfo.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "recording/ScreenRecorder.h"
#include "recordingwindows/RecordingBorderWindow.h"
#include "recordingwindows/RecordingDimWindow.h"
#include "recordingwindows/RecordingIndicatorWindow.h"
#include "recordingwindows/RecordingPickerController.h"
#include "recordingwindows/RecordingPickerWindow.h"
#include "widgets/ToastWindow.h"

namespace {

using glimmerpad_test::dimmed;
using glimmerpad_test::waitUntil;

QImage screen() {
  // Captured at the display's pixel size. pixelAt uses global coordinates as image pixels
  // unchanged, which fits a first display at the origin with a scale of 1.
  const auto display = vm::DisplayProvider::shared()->displays().front();
  return vm::ScreenGrabber::shared()->captureDisplay(display.id, display.pixelSize, false);
}

// Takes a new capture on each call, so a wait that polls it sees the current screen.
QColor pixelAt(QPointF global) { return screen().pixelColor(global.toPoint()); }

// Each channel may differ by at most 9: 246 passes for 255, 245 does not.
bool near(QColor actual, QColor expected) {
  return qAbs(actual.red() - expected.red()) < 10 && qAbs(actual.green() - expected.green()) < 10 &&
         qAbs(actual.blue() - expected.blue()) < 10;
}


std::string text(QColor c) { return c.name().toStdString(); }

// `colour` drawn over `below` at its own opacity.
QColor over(QColor colour, QColor below) {
  // A channel of 0 at opacity 0.8 over 255 gives 0 * 0.8 + 255 * 0.2 = 51.
  const double a = colour.alphaF();
  auto mix = [a](int top, int bottom) { return qRound(top * a + bottom * (1 - a)); };
  return QColor(mix(colour.red(), below.red()), mix(colour.green(), below.green()),
                mix(colour.blue(), below.blue()));
}

TEST(RecordingDimX11, ARegionStaysClearWhileTheRestOfTheScreenIsDimmed) {
  glimmerpad_test::loadTestFonts();
  ASSERT_TRUE(waitUntil([] { return vm::CompositorInfo::shared()->isCompositing(); }, std::chrono::seconds(10)))
      << "run in the compositor display";
  glimmerpad_test::TestWindowProcess page;
  ASSERT_TRUE(page.start({"--class", "PageApp", "--geometry", "800x600+200+150", "--color", "#ffffff"}));
  std::optional<QRectF> placed;
  // The window manager may place the page elsewhere than asked, so the test's points on it come
  // from the reported frame.
  ASSERT_TRUE(waitUntil([&] { return (placed = vm::WindowDiscovery::onScreenFrame(page.windowId())).has_value(); }));
  // With the page at 200,150 this is 230,180: on the white page but left of and above the region,
  // which spans 400,300 to 700,500.
  const QPointF outside = placed->topLeft() + QPointF(30, 30);
  const QRectF region(placed->topLeft() + QPointF(200, 150), QSizeF(300, 200));
  const QPointF inside = region.center();
  ASSERT_TRUE(waitUntil([&] { return near(pixelAt(inside), Qt::white); })) << text(pixelAt(inside));

  // Where the pill will be: on the desktop above the page, on its top row clear of the text.
  const QPoint pillSpot(QGuiApplication::primaryScreen()->availableGeometry().center().x(),
                        QGuiApplication::primaryScreen()->availableGeometry().top() +
                            vm::RecordingIndicatorWindow::kTopGap + 2);
  // Sampled before the picker opens, while nothing dims or covers the spot; the expected pill
  // colour is mixed from it later.
  const QColor desktopUnderPill = pixelAt(pillSpot);

  glimmerpad_test::HumanRecordingRig rig;
  vm::AppDelegate& delegate = *rig.delegate;
  vm::HumanRecordingWorkflow& workflow = *rig.workflow;
  glimmerpad_test::XTestPerson person;
  person.moveTo(QPoint(1500, 950));
  delegate.toggleRecording();
  ASSERT_TRUE(rig.picker->isOpen());
  // Keys and drags sent before the panels are exposed could miss them, so each one is awaited.
  for (const auto& panel : rig.picker->windows()) {
    ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
  }
  // The picker darkens the screen once it is up and has the keyboard.
  ASSERT_TRUE(waitUntil([&] { return near(pixelAt(inside), dimmed(Qt::white)); })) << text(pixelAt(inside));
  person.moveTo(region.topLeft().toPoint());
  person.tap('d');
  // The drag must not start until the key has switched the picker to region mode.
  ASSERT_TRUE(waitUntil([&] { return rig.picker->isRegionMode(); }));
  person.drag(region.topLeft().toPoint(), region.bottomRight().toPoint());
  // The proposal must equal the region exactly, since the points sampled later are derived from
  // it. The message prints -1 where there is no proposal.
  ASSERT_TRUE(waitUntil([&] { return rig.picker->proposedRegion() == region; }))
      << (rig.picker->proposedRegion() ? rig.picker->proposedRegion()->x() : -1) << ","
      << (rig.picker->proposedRegion() ? rig.picker->proposedRegion()->y() : -1) << " "
      << (rig.picker->proposedRegion() ? rig.picker->proposedRegion()->width() : -1) << " vs " << region.x() << ","
      << region.y();
  person.tap(' ');
  ASSERT_TRUE(waitUntil([&] { return workflow.isRecording(); }, std::chrono::seconds(10)));
  // Read while the recording runs and kept, because the manifest is looked for after Stop.
  const QString dir = *rig.recorder->currentSessionDir();

  auto* indicator = workflow.indicator();
  ASSERT_NE(indicator, nullptr);
  ASSERT_NE(workflow.border(), nullptr);
  ASSERT_FALSE(workflow.dimWindows().empty());
  ASSERT_TRUE(waitUntil([&] { return indicator->windowHandle() && indicator->windowHandle()->isExposed(); }));
  EXPECT_TRUE(waitUntil([&] { return near(pixelAt(outside), dimmed(Qt::white)); })) << text(pixelAt(outside));
  EXPECT_TRUE(waitUntil([&] { return near(pixelAt(inside), Qt::white); })) << text(pixelAt(inside));
  // The border lies outside the region: for a top of 300 this is 296.5, which rounds to pixel row
  // 297.
  const QPointF onBorder(region.center().x(), region.top() - 3.5);
  // Tests the hue, not an exact colour: white and dimmed white have equal channels and fail, so
  // the page alone cannot pass for the border.
  auto reddish = [](QColor c) { return c.red() > c.green() + 40 && c.red() > c.blue() + 40; };
  EXPECT_TRUE(waitUntil([&] { return reddish(pixelAt(onBorder)); })) << text(pixelAt(onBorder));
  // The pill over the undimmed desktop, not dimmed with it; again after a dim panel is raised.
  const QColor pill = over(indicator->pillColor(), desktopUnderPill);
  // The colour check below means something only if the sampled spot lies within the pill.
  ASSERT_TRUE(indicator->geometry().contains(pillSpot));
  EXPECT_TRUE(waitUntil([&] { return near(pixelAt(pillSpot), pill); })) << text(pixelAt(pillSpot)) << " not " << text(pill);
  workflow.dimWindows().front()->raise();
  // The wait is expected to time out: it watches for 600 ms for any change of colour, as a single
  // look right after raise() could come before the new stacking reaches the screen.
  EXPECT_FALSE(waitUntil([&] { return !near(pixelAt(pillSpot), pill); }, std::chrono::milliseconds(600)))
      << "dimmed after a dim panel was raised: " << text(pixelAt(pillSpot));
  ASSERT_TRUE(waitUntil([&] { return indicator->labelText().contains("0:01"); }, std::chrono::seconds(10)));
  screen().save(glimmerpad_test::artifactsDir() + "/recording-indicator-border-dim.png");

  // The same call that opened the picker stops the recording now that one is running.
  delegate.toggleRecording();
  ASSERT_TRUE(waitUntil([&] { return !workflow.isRecording(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(QFileInfo::exists(dir + "/SESSION.md"));
  EXPECT_TRUE(waitUntil(glimmerpad_test::onlyNoticesVisible));
  // The page turning white again shows that the dimming has left the screen itself, beyond what
  // the app reports about its windows.
  EXPECT_TRUE(waitUntil([&] { return near(pixelAt(outside), Qt::white); })) << text(pixelAt(outside));
}

}  // namespace
