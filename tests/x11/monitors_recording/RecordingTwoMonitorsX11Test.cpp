// The person's recording on two real monitors (scripts/run-with-display --monitors 2): the picker
// opens one panel per screen, a region drawn on the second screen is recorded from that screen,
// and the indicator, border and dim panels show while it runs. xcompmgr is started here when the
// display has no compositor, so the dimming is translucent. Screenshots of the whole desktop go
// to build/artifacts ("*-two-monitors.png").
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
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
#include "recordingwindows/RecordingIndicatorWindow.h"
#include "recordingwindows/RecordingPickerController.h"
#include "recordingwindows/RecordingPickerWindow.h"
#include "widgets/ToastWindow.h"

namespace {

using glimmerpad_test::dimmed;
using glimmerpad_test::waitUntil;

// Every screen's pixels placed as the screens lie, in one picture (global points = pixels here).
QImage desktop() {
  const auto displays = vm::DisplayProvider::shared()->displays();
  QRectF bounds;
  for (const auto& display : displays) bounds = bounds.united(display.frame);
  QImage picture(bounds.size().toSize(), QImage::Format_RGB32);
  picture.fill(Qt::black);
  QPainter painter(&picture);
  for (const auto& display : displays) {
    painter.drawImage(display.frame.topLeft() - bounds.topLeft(),
                      vm::ScreenGrabber::shared()->captureDisplay(display.id, display.pixelSize, false));
  }
  return picture;
}

QColor pixelAt(QPointF global) {
  for (const auto& display : vm::DisplayProvider::shared()->displays()) {
    if (!display.frame.contains(global)) continue;
    const QImage image = vm::ScreenGrabber::shared()->captureDisplay(display.id, display.pixelSize, false);
    return image.pixelColor((global - display.frame.topLeft()).toPoint());
  }
  return {};
}

bool near(QColor actual, QColor expected) {
  return qAbs(actual.red() - expected.red()) < 10 && qAbs(actual.green() - expected.green()) < 10 &&
         qAbs(actual.blue() - expected.blue()) < 10;
}


std::string text(QColor c) { return c.name().toStdString(); }

// The compositor of this display, or one started for this test (stopped by its own process).
class Compositor {
 public:
  bool ensure() {
    if (vm::CompositorInfo::shared()->isCompositing()) return true;
    process_.start(QStringLiteral("xcompmgr"), {QStringLiteral("-n")});
    if (!process_.waitForStarted(10000)) return false;
    return waitUntil([] { return vm::CompositorInfo::shared()->isCompositing(); }, std::chrono::seconds(10));
  }
  ~Compositor() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
  }

 private:
  QProcess process_;
};

TEST(RecordingTwoMonitorsX11, RegionOnTheSecondScreenIsRecordedFromThatScreen) {
  glimmerpad_test::loadTestFonts();
  const auto displays = vm::DisplayProvider::shared()->displays();
  ASSERT_EQ(displays.size(), 2u) << "run under scripts/run-with-display --monitors 2";
  const QRectF primary = displays[0].frame, second = displays[1].frame;
  ASSERT_EQ(primary.topLeft(), QPointF(0, 0));
  // XTest and window geometry speak root-window pixels; the primary need not sit at the root's origin.
  const QPoint rootOffset = QGuiApplication::primaryScreen()->geometry().topLeft();
  auto root = [&](QPointF global) { return global.toPoint() + rootOffset; };
  auto geometryArgument = [&](QRectF global) {
    const QPoint at = root(global.topLeft());
    return QStringLiteral("%1x%2+%3+%4").arg(int(global.width())).arg(int(global.height())).arg(at.x()).arg(at.y());
  };

  Compositor compositor;
  ASSERT_TRUE(compositor.ensure()) << "no compositor";
  // White on the first screen (to see it dimmed); red, green / blue, yellow quadrants of
  // 200 × 150 on the second.
  glimmerpad_test::TestWindowProcess page, pattern;
  ASSERT_TRUE(page.start({"--class", "PageApp", "--geometry",
                          geometryArgument(QRectF(primary.topLeft() + QPointF(100, 200), QSizeF(600, 400))),
                          "--color", "#ffffff"}));
  const QRectF wanted(second.topLeft() + QPointF(200, 150), QSizeF(400, 300));
  ASSERT_TRUE(pattern.start({"--class", "PatternApp", "--pattern", "quadrants", "--geometry", geometryArgument(wanted)}));
  std::optional<QRectF> placed;
  ASSERT_TRUE(waitUntil([&] {
    placed = vm::WindowDiscovery::onScreenFrame(pattern.windowId());
    return placed && second.contains(*placed);
  })) << "the pattern window is not on the second screen";
  const QRectF window = *placed;
  const QPointF onPage = primary.topLeft() + QPointF(400, 400);
  ASSERT_TRUE(waitUntil([&] { return near(pixelAt(onPage), Qt::white); }));
  const QPointF redOutside = window.topLeft() + QPointF(20, 20);  // of the window, not of the region
  ASSERT_TRUE(waitUntil([&] { return near(pixelAt(redOutside), Qt::red); }));

  glimmerpad_test::HumanRecordingRig rig;
  auto& recorder = rig.recorder;
  auto& picker = rig.picker;
  vm::AppDelegate& delegate = *rig.delegate;
  vm::HumanRecordingWorkflow& workflow = *rig.workflow;
  glimmerpad_test::XTestPerson person;

  // The picker: one panel on each screen, each covering its screen. The pointer rests on the bare
  // desktop, so that no window is highlighted.
  person.moveTo(root(primary.topLeft() + QPointF(1500, 900)));
  delegate.toggleRecording();
  ASSERT_TRUE(picker->isOpen());
  ASSERT_EQ(picker->windows().size(), 2u);
  for (const auto& panel : picker->windows()) {
    ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
    const QRectF frame = panel->display().frame;
    EXPECT_TRUE(waitUntil([&] { return panel->geometry() == QRect(root(frame.topLeft()), frame.size().toSize()); }))
        << panel->display().name.toStdString();
  }
  EXPECT_NE(picker->windows()[0]->display().id, picker->windows()[1]->display().id);
  ASSERT_TRUE(waitUntil([&] { return near(pixelAt(onPage), dimmed(Qt::white)); })) << text(pixelAt(onPage));
  ASSERT_TRUE(waitUntil([&] { return near(pixelAt(redOutside), dimmed(Qt::red)); })) << text(pixelAt(redOutside));
  desktop().save(glimmerpad_test::artifactsDir() + "/recording-picker-two-monitors.png");

  // D, a region of 300 × 200 across the quadrants' centre on the second screen, Space.
  const QPointF from = window.topLeft() + QPointF(50, 50);
  const QRectF region(from, QSizeF(300, 200));
  person.moveTo(root(from));
  person.tap('d');
  ASSERT_TRUE(waitUntil([&] { return picker->isRegionMode(); }));
  person.drag(root(from), root(region.bottomRight()));
  ASSERT_TRUE(waitUntil([&] { return picker->proposedRegion() == region; }))
      << (picker->proposedRegion() ? picker->proposedRegion()->width() : -1);
  person.tap(' ');
  ASSERT_TRUE(waitUntil([&] { return workflow.isRecording(); }, std::chrono::seconds(10)));
  EXPECT_EQ(workflow.recordingLabel(), "Region (300×200)");
  const QString dir = *recorder->currentSessionDir();

  // The start frame holds the second screen's quadrants, which meet at 150, 100 of the region.
  const QImage start(dir + "/frame-000-start.png");
  ASSERT_EQ(start.size(), QSize(300, 200));
  const struct {
    QPoint at;
    QColor colour;
  } probes[] = {{{10, 10}, Qt::red},    {{140, 90}, Qt::red},     {{160, 10}, Qt::green}, {{290, 90}, Qt::green},
                {{10, 110}, Qt::blue}, {{140, 190}, Qt::blue}, {{160, 110}, Qt::yellow}, {{290, 190}, Qt::yellow}};
  for (const auto& probe : probes) {
    EXPECT_TRUE(near(start.pixelColor(probe.at), probe.colour))
        << probe.at.x() << "," << probe.at.y() << ": " << text(start.pixelColor(probe.at));
  }
  const QString startCopy = glimmerpad_test::artifactsDir() + "/recording-start-frame-two-monitors.png";
  QFile::remove(startCopy);
  QFile::copy(dir + "/frame-000-start.png", startCopy);

  // Indicator on the first screen, the border just outside the region, everything else dimmed.
  auto* indicator = workflow.indicator();
  ASSERT_NE(indicator, nullptr);
  auto* border = workflow.border();
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->globalFrame(), region.adjusted(-5, -5, 5, 5));
  ASSERT_EQ(workflow.dimWindows().size(), 2u);
  ASSERT_TRUE(waitUntil([&] { return indicator->windowHandle() && indicator->windowHandle()->isExposed(); }));
  EXPECT_TRUE(primary.contains(indicator->geometry().translated(-rootOffset)));
  const QPointF onBorder(region.center().x() + 50, region.top() - 3.5);  // over the green quadrant
  auto reddish = [](QColor c) { return c.red() > c.green() + 40 && c.red() > c.blue() + 40; };
  EXPECT_TRUE(waitUntil([&] { return reddish(pixelAt(onBorder)); })) << text(pixelAt(onBorder));
  EXPECT_TRUE(waitUntil([&] { return near(pixelAt(onPage), dimmed(Qt::white)); })) << text(pixelAt(onPage));
  EXPECT_TRUE(waitUntil([&] { return near(pixelAt(redOutside), dimmed(Qt::red)); })) << text(pixelAt(redOutside));
  const QPointF redInside = region.topLeft() + QPointF(20, 20);
  EXPECT_TRUE(waitUntil([&] { return near(pixelAt(redInside), Qt::red); })) << text(pixelAt(redInside));
  ASSERT_TRUE(waitUntil([&] { return indicator->labelText().contains("0:01"); }, std::chrono::seconds(10)));
  desktop().save(glimmerpad_test::artifactsDir() + "/recording-indicator-border-dim-two-monitors.png");

  delegate.toggleRecording();
  ASSERT_TRUE(waitUntil([&] { return !workflow.isRecording(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(QFileInfo::exists(dir + "/SESSION.md"));
  // Nothing of the recording is left on either screen (the closing notice aside).
  EXPECT_TRUE(waitUntil(glimmerpad_test::onlyNoticesVisible));
  EXPECT_TRUE(waitUntil([&] { return near(pixelAt(onPage), Qt::white); })) << text(pixelAt(onPage));
}

}  // namespace
