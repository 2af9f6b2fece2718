// The camera bubble with a compositor running: a dim panel shown after the bubble, or raised
// later, darkens the desktop around it but never the person's face in the bubble.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWindow>

#include <memory>

#include "HumanRecordingRig.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "core/WindowDiscovery.h"
#include "platform/CompositorInfo.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "recordingwindows/CameraBubbleWindow.h"
#include "recordingwindows/RecordingDimWindow.h"

namespace {

using glimmerpad_test::dimmed;
using glimmerpad_test::waitUntil;

QColor pixelAt(QPointF global) {
  const auto display = vm::DisplayProvider::shared()->displays().front();
  return vm::ScreenGrabber::shared()->captureDisplay(display.id, display.pixelSize, false).pixelColor(global.toPoint());
}

bool near(QColor actual, QColor expected) {
  return qAbs(actual.red() - expected.red()) < 10 && qAbs(actual.green() - expected.green()) < 10 &&
         qAbs(actual.blue() - expected.blue()) < 10;
}

std::string text(QColor c) { return c.name().toStdString(); }

TEST(CameraBubbleDimX11, TheBubbleStaysAboveTheDimPanels) {
  ASSERT_TRUE(waitUntil([] { return vm::CompositorInfo::shared()->isCompositing(); }, std::chrono::seconds(10)))
      << "run in the compositor display";
  // A white page under the whole screen, so that dimming shows everywhere.
  glimmerpad_test::TestWindowProcess page;
  ASSERT_TRUE(page.start({"--class", "PageApp", "--geometry", "1920x1080+0+0", "--color", "#ffffff"}));
  ASSERT_TRUE(waitUntil([&] { return vm::WindowDiscovery::onScreenFrame(page.windowId()).has_value(); }));
  const QPointF desktopSpot(1700, 300);
  ASSERT_TRUE(waitUntil([&] { return near(pixelAt(desktopSpot), Qt::white); })) << text(pixelAt(desktopSpot));

  QImage camera(64, 48, QImage::Format_RGB32);
  camera.fill(QColor(255, 0, 0));
  auto bubble = std::make_unique<vm::CameraBubbleWindow>(
      vm::StorageManager::shared(), 120, vm::CameraBubbleWindow::BubblePosition::bottomRight,
      [camera] { return camera; });
  bubble->showBubble();
  const QPointF face = bubble->globalFrame().center();
  ASSERT_TRUE(waitUntil([&] { return near(pixelAt(face), Qt::red); })) << text(pixelAt(face));

  // The recording's dim panel for a region away from the bubble, shown after it.
  const auto display = vm::DisplayProvider::shared()->displays().front();
  vm::RecordingDimWindow* dim = vm::RecordingDimWindow::forRegion(QRectF(100, 100, 400, 300), display);
  ASSERT_TRUE(waitUntil([&] { return near(pixelAt(desktopSpot), dimmed(Qt::white)); })) << text(pixelAt(desktopSpot));
  EXPECT_TRUE(near(pixelAt(face), Qt::red)) << "dimmed when the dim panel showed: " << text(pixelAt(face));
  dim->raise();
  EXPECT_FALSE(waitUntil([&] { return !near(pixelAt(face), Qt::red); }, std::chrono::milliseconds(600)))
      << "dimmed after the dim panel was raised: " << text(pixelAt(face));

  // The same spot is dimmed for a panel that is not kept in front: the dim panel does lie over it.
  bubble->setLayer(vm::UnmanagedPanel::Layer::ordinary);
  dim->raise();
  EXPECT_TRUE(waitUntil([&] { return near(pixelAt(face), dimmed(Qt::red)); })) << text(pixelAt(face));

  dim->stopAndClose();
  bubble->stopAndClose();
}

}  // namespace
