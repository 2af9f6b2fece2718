// A present snapshot in the private display: the clean capture leaves this process's own
// window out and keeps what another application shows, also where our window covers it, and the
// desktop's own background where our window covers only the desktop.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QPalette>
#include <QProcess>
#include <QWidget>

#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "core/StorageManager.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "history/HistoryItem.h"
#include "present/PresentSnapshot.h"

using namespace vm;
using glimmerpad_test::TestWindowProcess;
using glimmerpad_test::waitUntil;

namespace {

// Comparisons with both colours are mostly exact. They differ from each other, and from the grey
// desktop, in red, green and blue alike, so a wrong window cannot pass for the right one.
const QColor kOtherColour(0x33, 0x66, 0x99);
const QColor kOwnColour(0xff, 0x00, 0xff);

// Reads one pixel through a 1 by 1 capture. The point counts from the display's corner, so callers
// subtract the display's origin from global positions first. Our own windows are in this reading.
QColor screenPixel(uint32_t display, QPoint p) {
  return ScreenGrabber::shared()
      ->captureDisplayRect(display, QRectF(p, QSizeF(1, 1)), QSize(1, 1), false)
      .pixelColor(0, 0);
}

// Paints the root window as `xsetroot -solid` does; black again when the test ends.
struct SolidDesktop {
  // Blocks until xsetroot ends. A program that is missing, crashes or exits with an error gives a
  // nonzero result, so ok stays false.
  explicit SolidDesktop(const QString& colour) { ok = QProcess::execute("xsetroot", {"-solid", colour}) == 0; }
  // A failed ASSERT returns from the test body, so the background is reset on that path too.
  ~SolidDesktop() { QProcess::execute("xsetroot", {"-solid", "black"}); }
  bool ok = false;
};

}  // namespace

TEST(PresentCaptureX11Test, TheSnapshotKeepsTheDesktopBackgroundWhereOurWindowCoversIt) {
  ASSERT_FALSE(DisplayProvider::shared()->displays().empty()) << "no X display";
  const PlatformDisplay display = DisplayProvider::shared()->displays().front();
  const QPoint origin = display.frame.topLeft().toPoint();
  SolidDesktop desktop("#808080");
  ASSERT_TRUE(desktop.ok) << "xsetroot failed";
  const QColor grey(128, 128, 128);
  // Our window starts at half the display and is a third of it wide, so it ends at five sixths. On
  // a display 1200 wide it spans 600 to 999 and this spot is at 1160, uncovered.
  const QPoint bare(display.frame.width() - 40, display.frame.height() - 40);  // display-relative
  ASSERT_TRUE(waitUntil([&] { return screenPixel(display.id, bare) == grey; })) << "the desktop did not turn grey";

  // Our own window over the bare desktop, like a canvas left on the screen while it is captured.
  QWidget own(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  QPalette palette = own.palette();
  palette.setColor(QPalette::Window, kOwnColour);
  own.setPalette(palette);
  own.setAutoFillBackground(true);
  const QRect ownRect(origin.x() + display.frame.width() / 2, origin.y() + display.frame.height() / 2,
                      display.frame.width() / 3, display.frame.height() / 3);
  own.setGeometry(ownRect);
  own.show();
  const QPoint ownCentre = ownRect.center() - origin;
  ASSERT_TRUE(waitUntil([&] { return screenPixel(display.id, ownCentre) == kOwnColour; })) << "our window did not show";

  // In global points, near the top left corner, far from both spots sampled below, so the mark's
  // own colour cannot reach them.
  const Annotation mark(QUuid::createUuid(), Annotation::Kind::box, origin + QPointF(110, 110),
                        origin + QPointF(150, 150), Color::fromHex("#EF4444"), 4, QString(),
                        QString(), QImage(), 0, Annotation::Role::human, false);
  // waitFor runs an event loop until the task finishes, so the windows stay live during the save.
  const auto saved = QCoro::waitFor(PresentSnapshot::save(StorageManager::shared(), {mark}, {}, display.id));
  ASSERT_TRUE(saved);
  struct Case {
    const char* file;
    QPointF spot;  // as a fraction of the picture's size
  };
  // Fractions carry a spot over to pictures of other sizes. With a frame 1200 wide the centre is
  // at 799, about 0.666, which is column 199 in a thumbnail 300 wide.
  const QPointF centre(double(ownCentre.x()) / display.frame.width(), double(ownCentre.y()) / display.frame.height());
  const QPointF bareSpot(double(bare.x()) / display.frame.width(), double(bare.y()) / display.frame.height());
  for (const Case& c : {Case{"clean.png", centre}, Case{"baked.png", centre}, Case{"baked.png", bareSpot}}) {
    const QImage picture(saved->dir + "/" + c.file);
    // A file that is absent or unreadable gives a null image of size 0x0, so this stops the test
    // before a pixel is read.
    ASSERT_EQ(picture.size(), display.pixelSize) << c.file;
    const QPoint at(int(c.spot.x() * picture.width()), int(c.spot.y() * picture.height()));
    EXPECT_EQ(picture.pixelColor(at), grey) << c.file << " at " << at.x() << "," << at.y();
  }
  const std::vector<vm::HistoryItem> items = vm::HistoryItem::loadAll(vm::StorageManager::shared(), 30);
  // The save above must be the only entry, so this needs a storage folder without earlier
  // sessions.
  ASSERT_EQ(items.size(), 1u);
  const auto& thumbnail = items.front().thumbnail;
  ASSERT_TRUE(thumbnail && !thumbnail->isNull()) << "History shows no thumbnail";
  const QColor inThumbnail =
      thumbnail->pixelColor(int(centre.x() * thumbnail->width()), int(centre.y() * thumbnail->height()));
  // The three channel differences are added up: (130, 126, 129) gives 5 and passes, while our
  // magenta would give 382.
  EXPECT_LE(qAbs(inThumbnail.red() - 128) + qAbs(inThumbnail.green() - 128) + qAbs(inThumbnail.blue() - 128), 6)
      << inThumbnail.name().toStdString();
}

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
  // Our window covers 200 to 349 across and 200 to 279 down, inside the other one's 100 to 499 by
  // 100 to 399. This point lies in both, the next only in the other.
  const QPoint ownCentre = QPoint(275, 240);   // display-relative
  const QPoint otherOnly = QPoint(130, 130);
  // Windows appear some time after they are asked for. Capturing before both show could pass
  // without our window ever covering anything.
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
  // The display-relative point serves directly as a pixel position here, which holds when the
  // display has one pixel per point.
  EXPECT_EQ(clean.pixelColor(ownCentre), kOtherColour) << "our own window was captured";
  EXPECT_EQ(clean.pixelColor(otherOnly), kOtherColour);
  // Still on the screen: only the capture left it out.
  EXPECT_EQ(screenPixel(display.id, ownCentre), kOwnColour);
}
