// Regions with the pointer: drawing, the size threshold, moving by the border band, resizing by a
// corner, the label popover, right-click and Delete.
#include "OverlayFixture.h"

#include <QPlainTextEdit>

#include "core/Log.h"

namespace overlay_test {
namespace {

// Exercises regions from the pointer press to the stored marker. The tests drag, click or press
// Delete on a canvas, then check the markers in the manager along with the canvas's transient
// state, such as the marker being moved, the active handle and the open note. Many cases reuse the
// same coordinates, so the tables clear the manager between cases and close any note left open.
// Canvas input is in view points and markers are in global points; the two agree on the primary
// display, which starts at (0, 0).
class OverlayRegionInputTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    controller().showOverlay();
  }
};

TEST_F(OverlayRegionInputTest, DragCreatesRegionOneWithItsPopoverAndLogLine) {
  // Must exist before the drag, so that it captures the line logged when the region is made.
  LogCapture log;
  auto* view = canvas(1);  // the second display starts at x = 1600
  drag(view, {100, 200}, {400, 350});
  ASSERT_EQ(manager().markers().size(), 1u);
  const Marker& m = manager().markers()[0];
  EXPECT_EQ(m.index, 1);
  EXPECT_EQ(m.rect, QRectF(1700, 200, 300, 150));
  EXPECT_TRUE(m.label.isEmpty());
  ASSERT_TRUE(view->activePopover());
  EXPECT_TRUE(view->activePopover()->isVisible());
  // Inside the canvas, under the middle of the region's lower edge.
  EXPECT_EQ(view->activePopover()->parentWidget(), view);
  // The region runs from x = 100 to 400 in the view, so its middle is 250. One point is allowed
  // for whole-number rounding of the centre.
  EXPECT_NEAR(view->activePopover()->geometry().center().x(), 250, 1);
  EXPECT_GT(view->activePopover()->geometry().top(), 350);
  // One line for the whole drag, so the conversion is not logged on each move.
  EXPECT_EQ(log.lines().filter("glimmerpad: convert viewRect=").size(), 1);
  EXPECT_TRUE(log.contains(
      "glimmerpad: convert viewRect=(100.0, 200.0, 300.0, 150.0) → cocoaScreen=(1700.0, 200.0, "
      "300.0, 150.0) → quartz=(1700.0, 200.0, 300.0, 150.0) mainH=900.0"))
      << log.lines().join("\n").toStdString();
  // The drag must leave nothing behind, or a later move could carry on an ended gesture.
  EXPECT_FALSE(view->dragStart());
  EXPECT_FALSE(view->currentRect());
}

struct SizeCase {
  const char* name;
  QPoint to;
  bool ocr;
  bool added;
  bool popover;
};

// Both sides have to be more than 10 points: 10 by 50 fails on width and 50 by 10 on height, while
// 11 by 11 passes.
TEST_F(OverlayRegionInputTest, RegionSizeThresholdAndOcrTable) {
  const SizeCase cases[] = {
      {"10 x 50 is dropped", {110, 150}, false, false, false},
      {"50 x 10 is dropped", {150, 110}, false, false, false},
      {"11 x 11 is added", {111, 111}, false, true, true},
      {"OCR mode opens no popover", {300, 300}, true, true, false},
      {"press without drag", {100, 100}, false, false, false},
  };
  for (const auto& c : cases) {
    // Every drag starts at (100, 100). With the last region still there, the press would hit its
    // corner and resize it.
    manager().clearAll();
    // Set for each case, so the OCR row does not carry over into the one after it.
    manager().setOcrMode(c.ocr);
    auto* view = canvas(0);
    drag(view, {100, 100}, c.to);
    EXPECT_EQ(manager().markers().size(), c.added ? 1u : 0u) << c.name;
    EXPECT_EQ(bool(view->activePopover()), c.popover) << c.name;
    if (view->activePopover()) view->activePopover()->close();
    EXPECT_FALSE(view->currentRect()) << c.name;
  }
}

// An empty handle stands both for a move and for a press that grabs nothing; the grabs flag tells
// them apart.
struct GrabCase {
  const char* name;
  QPoint press;
  std::optional<Annotation::Handle> handle;  // moving: none
  bool grabs;
  QRectF after;  // the first marker after dragging by (+20, +30)
};

// A resized corner goes to the pointer while the opposite one stays: pressing at (108, 108) and
// dragging by (20, 30) puts it at (128, 138), and with (300, 200) fixed the size is 172 by 62. A
// move keeps the size and shifts the rectangle by the drag, so (100, 100) becomes (120, 130).
TEST_F(OverlayRegionInputTest, PressesOnCornersBandsAndInsideTable) {
  // Marker (100, 100, 200, 100) in global points on the primary display.
  const GrabCase cases[] = {
      {"corner resizes", {108, 108}, Annotation::Handle::topLeft, true, QRectF(128, 138, 172, 62)},
      {"bottom-right corner", {300, 200}, Annotation::Handle::bottomRight, true,
       QRectF(100, 100, 220, 130)},
      {"12 points from a corner resizes", {112, 100}, Annotation::Handle::topLeft, true,
       QRectF(132, 130, 168, 70)},
      {"band moves", {200, 95}, std::nullopt, true, QRectF(120, 130, 200, 100)},
      {"band inside the edge moves", {200, 107}, std::nullopt, true, QRectF(120, 130, 200, 100)},
      {"deep inside starts a new region", {200, 150}, std::nullopt, false,
       QRectF(100, 100, 200, 100)},
  };
  for (const auto& c : cases) {
    manager().clearAll();
    manager().addMarker(QRectF(100, 100, 200, 100), "");
    auto* view = canvas(0);
    QTest::mousePress(view, Qt::LeftButton, {}, c.press);
    if (c.grabs) {
      EXPECT_EQ(view->movingMarkerId(), manager().markers()[0].id) << c.name;
      EXPECT_EQ(view->activeMarkerHandle(), c.handle) << c.name;
      EXPECT_EQ(manager().selectedMarkerId(), manager().markers()[0].id) << c.name;
    } else {
      // A press deep inside falls through to drawing, so it neither grabs nor selects the marker.
      EXPECT_FALSE(view->movingMarkerId()) << c.name;
      EXPECT_FALSE(manager().selectedMarkerId()) << c.name;
    }
    // Two moves show that the offset counts from the press. Adding each one to an already moved
    // rectangle would give (30, 45) in place of (20, 30).
    QTest::mouseMove(view, c.press + QPoint(10, 15));
    QTest::mouseMove(view, c.press + QPoint(20, 30));
    QTest::mouseRelease(view, Qt::LeftButton, {}, c.press + QPoint(20, 30));
    EXPECT_EQ(manager().markers()[0].rect, c.after) << c.name;
    // The press inside drags out 20 by 30 points, enough for a second region, and the first marker
    // stays as it was.
    EXPECT_EQ(manager().markers().size(), c.grabs ? 1u : 2u) << c.name;
    EXPECT_FALSE(view->movingMarkerId()) << c.name;
    // That second region opened a note, which must not stay open into the next case.
    if (view->activePopover()) view->activePopover()->close();
  }
}

// The press is exactly on the first marker's bottom-right corner and 5 points inside the left edge
// of the one added later. A corner therefore beats a band whatever the stacking order.
TEST_F(OverlayRegionInputTest, ALowerMarkersCornerWinsOverAnUpperMarkersBand) {
  manager().addMarker(QRectF(100, 100, 200, 100), "lower");
  manager().addMarker(QRectF(295, 50, 200, 300), "upper");  // its band covers (300, 200)
  QTest::mousePress(canvas(0), Qt::LeftButton, {}, QPoint(300, 200));
  EXPECT_EQ(canvas(0)->movingMarkerId(), manager().markers()[0].id);
  EXPECT_EQ(canvas(0)->activeMarkerHandle(), Annotation::Handle::bottomRight);
  QTest::mouseRelease(canvas(0), Qt::LeftButton, {}, QPoint(300, 200));
}

TEST_F(OverlayRegionInputTest, RightClickNearAMarkerOpensItsLabelPopover) {
  manager().addMarker(QRectF(100, 100, 200, 100), "note");
  auto* view = canvas(0);
  // Far from the marker nothing opens, so the popover seen after the next click comes from that
  // click.
  QTest::mouseClick(view, Qt::RightButton, {}, QPoint(500, 500));
  EXPECT_FALSE(view->activePopover());
  QTest::mouseClick(view, Qt::RightButton, {}, QPoint(304, 204));  // 4 points outside
  ASSERT_TRUE(view->activePopover());
  auto* text = view->activePopover()->textView();
  EXPECT_EQ(text->toPlainText(), "note");
  EXPECT_EQ(text->textCursor().selectedText(), "note");  // all selected
}

struct DeleteCase {
  const char* name;
  bool markup;
  bool selectAnnotation;
  bool selectFirstMarker;
  int annotations;  // to start with (two markers always)
  int markersLeft;
  int annotationsLeft;
};

// Delete takes the first that applies: the selected annotation, the selected marker, the last
// annotation in markup mode, then the last marker. With markup on but no annotations it falls
// through to the marker, so two become one.
TEST_F(OverlayRegionInputTest, DeleteTable) {
  const DeleteCase cases[] = {
      {"selected annotation wins over selected marker", true, true, true, 2, 2, 1},
      {"selected marker", false, false, true, 2, 1, 2},
      {"markup mode: last annotation", true, false, false, 2, 2, 1},
      {"markup mode, no annotations: last marker", true, false, false, 0, 1, 0},
      {"region mode: last marker", false, false, false, 2, 1, 2},
  };
  // Backspace, and the key labelled Delete on a PC keyboard, which the hint names.
  for (const Qt::Key deleteKey : {Qt::Key_Backspace, Qt::Key_Delete}) {
    SCOPED_TRACE(deleteKey == Qt::Key_Delete ? "Delete" : "Backspace");
    for (const auto& c : cases) {
      manager().clearAll();
      manager().setMarkupMode(c.markup);
      // Set after the mode, because switching markup can change the tool as well.
      manager().setCurrentTool(c.markup ? AnnotationTool::select : AnnotationTool::region);
      manager().addMarker(QRectF(100, 100, 200, 100), "one");
      manager().addMarker(QRectF(400, 100, 200, 100), "two");
      for (int i = 0; i < c.annotations; ++i) {
        // The boxes span x 10 to 40 and 60 to 90 at y 500, apart from each other and from the
        // markers.
        manager().addAnnotation(Annotation(QUuid::createUuid(), Annotation::Kind::box,
                                           {10.0 + i * 50, 500}, {40.0 + i * 50, 540}, Color(), 2, {},
                                           {}, {}, 0, Annotation::Role::human, false));
      }
      // Empty for the row that starts without annotations, where front() would not be allowed.
      const auto firstAnnotation = manager().annotations().empty()
                                       ? std::optional<QUuid>()
                                       : std::optional(manager().annotations().front().id);
      manager().setSelectedAnnotationId(c.selectAnnotation ? firstAnnotation : std::nullopt);
      manager().setSelectedMarkerId(c.selectFirstMarker ? std::optional(manager().markers()[0].id)
                                                        : std::nullopt);
      key(canvas(0), deleteKey);
      EXPECT_EQ(int(manager().markers().size()), c.markersLeft) << c.name;
      EXPECT_EQ(int(manager().annotations().size()), c.annotationsLeft) << c.name;
      if (c.selectAnnotation) {
        // The selected annotation is the first, while deletion without a selection takes the last.
        // The one left must therefore be the other one.
        EXPECT_NE(manager().annotations().front().id, *firstAnnotation) << c.name;
      }
      // Skips the row where the annotation wins and both markers stay. Otherwise the remaining
      // marker moves up to number 1, and the selection must not keep pointing at the deleted one.
      if (c.selectFirstMarker && !c.selectAnnotation) {
        EXPECT_EQ(manager().markers()[0].label, "two") << c.name;
        EXPECT_EQ(manager().markers()[0].index, 1) << c.name;
        EXPECT_FALSE(manager().selectedMarkerId()) << c.name;
      }
    }
    manager().clearAll();
    // The key must do nothing when both lists are empty, in whatever mode the last row left.
    key(canvas(0), deleteKey);  // nothing to delete
    EXPECT_TRUE(manager().markers().empty());
  }
}

}  // namespace
}  // namespace overlay_test
