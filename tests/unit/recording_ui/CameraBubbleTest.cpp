// The webcam bubble's geometry: where it opens, snapping into a target, resizing from its menu,
// following a window (by the window server's notices, else by polling), and its picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "TestEnvironment.h"
#include "core/Preferences.h"
#include "core/StorageManager.h"
#include "core/WindowFollower.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeWindowWatcher.h"
#include "recordingwindows/CameraBubbleWindow.h"

namespace {

using glimmerpad_test::waitUntil;
using Corner = vm::CameraBubbleWindow::BubblePosition;

// Fixture with one 1920x1080 display and window 7 at (200, 100), 800x600. The fake watcher is
// installed before a bubble exists and taken out again after the test, so watches and notices
// never reach another test.
class CameraBubbleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = vm::FakeDesktop::install();
    desktop_->addDisplay(1, QRectF(0, 0, 1920, 1080));
    desktop_->addApplicationWindow(100, "Firefox", kWindowId, "Docs", QRectF(200, 100, 800, 600));
    watcher_ = vm::FakeWindowWatcher::install();
  }
  void TearDown() override { vm::WindowWatcher::setShared(nullptr); }

  // Builds a new bubble on the shared storage. A null frames function means the bubble has no
  // source of pictures.
  std::unique_ptr<vm::CameraBubbleWindow> bubble(double diameter, Corner corner = Corner::bottomRight,
                                                 std::function<QImage()> frames = nullptr) {
    return std::make_unique<vm::CameraBubbleWindow>(vm::StorageManager::shared(), diameter, corner, std::move(frames));
  }

  static constexpr uint32_t kWindowId = 7;
  std::shared_ptr<vm::FakeDesktop> desktop_;
  std::shared_ptr<vm::FakeWindowWatcher> watcher_;
};

// The bubble opens 20 points from the screen edges: 1920 - 120 - 20 = 1780 and 1080 - 120 - 20 =
// 940. The asked diameter is first held within 60 to 240, so 40 opens at 60 and 300 at 240.
TEST_F(CameraBubbleTest, OpensClampedInTheRememberedCornerOfTheMainScreen) {
  const struct {
    double diameter;
    Corner corner;
    QRectF frame;
  } cases[] = {
      {120, Corner::bottomRight, QRectF(1780, 940, 120, 120)},
      {120, Corner::bottomLeft, QRectF(20, 940, 120, 120)},
      {120, Corner::topRight, QRectF(1780, 20, 120, 120)},
      {40, Corner::topLeft, QRectF(20, 20, 60, 60)},
      {300, Corner::topLeft, QRectF(20, 20, 240, 240)},
  };
  for (const auto& c : cases) {
    auto b = bubble(c.diameter, c.corner);
    EXPECT_EQ(b->globalFrame(), c.frame) << c.diameter;
    EXPECT_EQ(b->currentDiameter(), c.frame.width());
  }
  EXPECT_EQ(vm::CameraBubbleWindow::positionFrom("top-left"), Corner::topLeft);
  // Stored names are matched with their case; an unknown one gives nullopt and no default corner.
  EXPECT_EQ(vm::CameraBubbleWindow::positionFrom("Top-Left"), std::nullopt);
}

// The far corners subtract the bubble as well as the margin: 900 - 120 - 12 = 768 across and 700 -
// 120 - 12 = 568 down.
TEST_F(CameraBubbleTest, SnapsIntoTheCornersOfATargetTwelvePointsInside) {
  const QRectF target(100, 100, 800, 600);
  const struct {
    Corner corner;
    QPointF origin;
  } cases[] = {
      {Corner::topLeft, {112, 112}},
      {Corner::bottomRight, {768, 568}},
      {Corner::topRight, {768, 112}},
      {Corner::bottomLeft, {112, 568}},
  };
  auto b = bubble(120);
  // It opens with its centre at (1840, 1000), outside the target, so the later positive answers
  // come from snapping.
  EXPECT_FALSE(b->isWithinGlobalRect(target));
  for (const auto& c : cases) {
    b->snapToCorner(c.corner, target);
    EXPECT_EQ(b->globalFrame(), QRectF(c.origin, QSizeF(120, 120)));
    EXPECT_TRUE(b->isWithinGlobalRect(target));
  }
}

// The test is half-open, unlike QRectF::contains, which accepts points on the right and bottom
// edges too. A centre on the border of two touching rectangles thus belongs to one of them.
TEST_F(CameraBubbleTest, ACentreOnTheRightOrBottomEdgeIsOutside) {
  auto b = bubble(100, Corner::topLeft);  // centre (70, 70)
  const struct {
    QRectF rect;
    bool within;
  } cases[] = {
      {QRectF(70, 70, 10, 10), true},   // left and top edges belong to the rectangle
      {QRectF(0, 0, 70, 100), false},   // right edge
      {QRectF(0, 0, 100, 70), false},   // bottom edge
      {QRectF(0, 0, 71, 71), true},
  };
  for (const auto& c : cases) EXPECT_EQ(b->isWithinGlobalRect(c.rect), c.within) << c.rect.width();
}

// A size one point off a preset still checks that preset, as 81 does for 80. At 100 no preset is
// near enough, and a fourth, checked entry is added.
TEST_F(CameraBubbleTest, SizeMenuChecksThePresetOrAddsTheCurrentSize) {
  using Item = vm::CameraBubbleWindow::SizeMenuItem;
  // Folds check mark and title into one string, so a single comparison covers order, text and
  // which entry is checked.
  auto titles = [](const std::vector<Item>& items) {
    QStringList list;
    for (const Item& item : items) list << (item.checked ? "[x] " : "[ ] ") + item.title;
    return list;
  };
  const struct {
    double diameter;
    QStringList items;
  } cases[] = {
      {120, {"[ ] Small — 80px", "[x] Medium — 120px", "[ ] Large — 180px"}},
      {81, {"[x] Small — 80px", "[ ] Medium — 120px", "[ ] Large — 180px"}},
      {100, {"[ ] Small — 80px", "[ ] Medium — 120px", "[ ] Large — 180px", "[x] Current — 100px"}},
  };
  for (const auto& c : cases) EXPECT_EQ(titles(bubble(c.diameter)->sizeMenuItems()), c.items) << c.diameter;
}

TEST_F(CameraBubbleTest, ResizingGrowsAroundTheCentreAndIsRemembered) {
  auto& storage = vm::StorageManager::shared();
  auto b = bubble(120);
  b->sizeMenuAction(120);  // within a point: nothing
  EXPECT_EQ(b->globalFrame(), QRectF(1780, 940, 120, 120));
  EXPECT_FALSE(vm::Preferences::shared().contains("CameraDiameter"));

  // The new 80 point bubble opens at (1820, 980); growing to 120 around its centre moves the
  // origin to (1800, 960), which just fits the screen.
  b = bubble(80);
  const QPointF centre = b->globalFrame().center();
  b->sizeMenuAction(120);
  // Diameter and stored value change at once, while the frame gets there by animation and has to
  // be waited for.
  EXPECT_EQ(b->currentDiameter(), 120);
  EXPECT_EQ(storage.cameraDiameter(), 120);
  ASSERT_TRUE(waitUntil([&] { return b->globalFrame().width() == 120; }));
  EXPECT_EQ(b->globalFrame().center(), centre);
  EXPECT_EQ(b->mask().boundingRect(), QRect(0, 0, 120, 120));

  // The limit applies here too, and the clamped 240 is what gets stored, not the 500.
  b->resizeTo(500);
  EXPECT_EQ(b->currentDiameter(), 240);
  EXPECT_EQ(storage.cameraDiameter(), 240);
  // Snapped while it still grows: it stays snapped, at its new size.
  b->snapToCorner(Corner::topLeft, QRectF(100, 100, 800, 600));
  EXPECT_EQ(b->globalFrame(), QRectF(112, 112, 240, 240));
  // Waits past the end of the animation, so that a step still running would have pulled the bubble
  // out of its corner.
  QTest::qWait(2 * vm::CameraBubbleWindow::kResizeAnimationMs);
  EXPECT_EQ(b->globalFrame(), QRectF(112, 112, 240, 240));
}

// Locking fixes the distance to the window's left and bottom edges: 868 - 200 = 668 across, and
// 700 - 568 = 132 from the window's bottom up to the bubble's top. With the window at (300, 150)
// that gives 968 and 750 - 132 = 618.
TEST_F(CameraBubbleTest, APinnedBubbleFollowsItsWindowFromTheBottomLeftCorner) {
  auto b = bubble(120);
  b->snapToCorner(Corner::bottomRight, QRectF(200, 100, 800, 600));  // (868, 568)
  b->lock(kWindowId);
  EXPECT_TRUE(b->isLocked());
  EXPECT_TRUE(b->isWatchingWindow());
  EXPECT_TRUE(b->sizeMenuItems().size() == 3);  // the menu itself is not offered while pinned

  const struct {
    QRectF window;
    QPointF origin;
  } moves[] = {
      {QRectF(300, 150, 800, 600), {968, 618}},
      {QRectF(300.5, 150.5, 800, 600), {968, 618}},   // under a point: the bubble stays
      {QRectF(300, 150, 500, 400), {968, 418}},        // keeps its distance to the bottom edge
      {QRectF(-100, 0, 800, 600), {568, 468}},
  };
  // The moves build on each other. When the window shrinks to 500x400 its bottom is at 550, so the
  // bubble goes to 418 but keeps x at 968, even though that is now right of the window.
  for (const auto& m : moves) {
    watcher_->move(kWindowId, m.window);
    // No wait is needed: the fake watcher's notice has moved the bubble by the time move returns.
    EXPECT_EQ(b->globalFrame().topLeft(), m.origin) << m.window.x();
  }
  b->unlock();
  // Unlocking must give the watch back; the move after it finds nobody listening.
  EXPECT_EQ(watcher_->watchCount(kWindowId), 0u);
  watcher_->move(kWindowId, QRectF(0, 0, 800, 600));
  EXPECT_EQ(b->globalFrame().topLeft(), QPointF(568, 468));
}

TEST_F(CameraBubbleTest, AWindowThatCannotBeWatchedIsPolled) {
  // Has to be set before lock, which is where the bubble tries to watch and falls back to polling.
  watcher_->unwatchable.insert(kWindowId);
  auto b = bubble(120);
  b->snapToCorner(Corner::topLeft, QRectF(200, 100, 800, 600));  // (212, 112)
  b->lock(kWindowId);
  EXPECT_FALSE(b->isWatchingWindow());
  // Changes the desktop without a notice from the watcher, so only a poll can find it. The corner
  // follows at 250 + 12 and 130 + 12.
  desktop_->window(kWindowId)->bounds = QRectF(250, 130, 800, 600);
  ASSERT_TRUE(waitUntil([&] { return b->globalFrame().topLeft() == QPointF(262, 142); }));
  // Gone from the screen: the bubble stays where it was.
  desktop_->removeWindow(kWindowId);
  // Several intervals, so that polls do run while the window is missing.
  QTest::qWait(3 * vm::WindowFollower::kPollIntervalMs);
  EXPECT_EQ(b->globalFrame().topLeft(), QPointF(262, 142));
}

TEST_F(CameraBubbleTest, PinnedWithoutAWindowOrClosedItNoLongerMoves) {
  auto b = bubble(120);
  // Locking without a window still pins the bubble, but there is nothing to follow and no watch is
  // taken.
  b->lock(std::nullopt);
  EXPECT_TRUE(b->isLocked());
  EXPECT_FALSE(b->isWatchingWindow());
  EXPECT_EQ(watcher_->watchCount(kWindowId), 0u);

  b->unlock();
  b->lock(kWindowId);
  // Closes while still locked: the watch has to go without a call to unlock.
  b->stopAndClose();
  EXPECT_EQ(watcher_->watchCount(kWindowId), 0u);
  EXPECT_FALSE(b->isVisible());
  b->showBubble();  // a closed bubble stays closed
  EXPECT_FALSE(b->isVisible());
}

TEST_F(CameraBubbleTest, ConvertsItselfIntoFramePixels) {
  auto b = bubble(100);
  b->snapToCorner(Corner::topLeft, QRectF(0, 0, 400, 300));  // centre (62, 62)
  // A 2x capture: centre (124, 124), half the diameter 100 pixels.
  EXPECT_EQ(b->positionInFrame(QRectF(0, 0, 400, 300), QSizeF(800, 600)), QPointF(24, 24));
  // The diameter scales by frame width over target width: 100 * 800 / 400.
  EXPECT_EQ(b->diameterInPixels(400, 800), 200);
}

TEST_F(CameraBubbleTest, ShowsTheCameraPictureInsideItsRing) {
  QImage camera(320, 240, QImage::Format_RGB32);
  camera.fill(Qt::red);
  const struct {
    QString border;
    bool picture;
    QColor centre;
    QColor edge;  // one point inside the disc's top
  } cases[] = {
      {"green", true, Qt::red, QColor(52, 199, 89)},
      {"none", true, Qt::red, Qt::red},
      {"none", false, Qt::black, Qt::black},
  };
  for (const auto& c : cases) {
    // Set before the bubble is built, so that the bubble starts with this case's border.
    vm::StorageManager::shared().setCameraBorderColor(c.border);
    auto b = bubble(100, Corner::topLeft, [&] { return c.picture ? camera : QImage(); });
    b->showBubble();
    // The picture arrives some time after showing. Without a picture there is nothing to wait for
    // and the condition holds at once.
    ASSERT_TRUE(waitUntil([&] {
      const QImage shot = b->grab().toImage();
      return QColor(shot.pixel(50, 50)).red() > 200 || !c.picture;
    }));
    const QImage shot = b->grab().toImage();
    // The wide tolerance per channel leaves room for smoothed edges, yet still tells red, green
    // and black apart.
    auto near = [](QColor a, QColor e) {
      return std::abs(a.red() - e.red()) < 60 && std::abs(a.green() - e.green()) < 60 &&
             std::abs(a.blue() - e.blue()) < 60;
    };
    EXPECT_TRUE(near(shot.pixelColor(50, 50), c.centre)) << c.border.toStdString() << c.picture;
    // One point below the top lies within the ring if there is one; with "none" the picture itself
    // reaches that far.
    EXPECT_TRUE(near(shot.pixelColor(50, 1), c.edge)) << shot.pixelColor(50, 1).name().toStdString();
    EXPECT_EQ(b->mask(), QRegion(QRect(0, 0, 100, 100), QRegion::Ellipse));
  }
}

}  // namespace
