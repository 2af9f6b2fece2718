// A present snapshot in the private display: the clean capture leaves this process's own
// window out and keeps what another application shows, also where our window covers it.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QPalette>
#include <QWidget>

#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "present/PresentSnapshot.h"

using namespace vm;
using glimmerpad_test::TestWindowProcess;
using glimmerpad_test::waitUntil;

namespace {

const QColor kOtherColour(0x33, 0x66, 0x99);
const QColor kOwnColour(0xff, 0x00, 0xff);

QColor screenPixel(uint32_t display, QPoint p) {
  return ScreenGrabber::shared()
      ->captureDisplayRect(display, QRectF(p, QSizeF(1, 1)), QSize(1, 1), false)
      .pixelColor(0, 0);
}

}  // namespace

TEST(PresentCaptureX11Test, TheCleanCaptureShowsAnotherWindowButNotOurOwn) {
  ASSERT_FALSE(DisplayProvider::shared()->displays().empty()) << "no X display";
  const PlatformDisplay display = DisplayProvider::shared()->displays().front();
  const QPoint origin = display.frame.topLeft().toPoint();

  TestWindowProcess other;
  ASSERT_TRUE(other.start({"--title", "Other", "--class", "OtherApp", "--geometry",
                           "400x300+" + QString::number(origin.x() + 100) + "+" +
                               QString::number(origin.y() + 100),
                           "--color", kOtherColour.name()}));
  // Our own window, like the present toolbar, over the middle of the other one.
  QWidget own(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  QPalette palette = own.palette();
  palette.setColor(QPalette::Window, kOwnColour);
  own.setPalette(palette);
  own.setAutoFillBackground(true);
  own.setGeometry(origin.x() + 200, origin.y() + 200, 150, 80);
  own.show();
  const QPoint ownCentre = QPoint(275, 240);   // display-relative
  const QPoint otherOnly = QPoint(130, 130);
  ASSERT_TRUE(waitUntil([&] {
    return screenPixel(display.id, ownCentre) == kOwnColour &&
           screenPixel(display.id, otherOnly) == kOtherColour;
  })) << "the two windows did not show";

  const Annotation mark(QUuid::createUuid(), Annotation::Kind::box, origin + QPointF(110, 110),
                        origin + QPointF(150, 150), Color::fromHex("#EF4444"), 4, QString(),
                        QString(), QImage(), 0, Annotation::Role::human, false);
  const CaptureList cleans = QCoro::waitFor(PresentSnapshot::capturePerDisplayClean({mark}));
  ASSERT_EQ(cleans.size(), 1u);
  EXPECT_EQ(cleans[0].displayId, display.id);
  const QImage& clean = cleans[0].image;
  ASSERT_EQ(clean.size(), display.pixelSize);
  EXPECT_EQ(clean.pixelColor(ownCentre), kOtherColour) << "our own window was captured";
  EXPECT_EQ(clean.pixelColor(otherOnly), kOtherColour);
  // Still on the screen: only the capture left it out.
  EXPECT_EQ(screenPixel(display.id, ownCentre), kOwnColour);
}
