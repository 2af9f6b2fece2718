// Markup shapes with the pointer: drafting, the length threshold, grabbing, moving, reshaping,
// the text tool and the select tool.
#include "OverlayFixture.h"

#include <QLineEdit>

namespace overlay_test {
namespace {

// Drives the overlay canvas with synthetic mouse and key events, then reads the outcome from the
// shared manager and from the canvas's own drag state. Each test starts with the overlay shown and
// markup on, and works in view points, while stored shapes are in global points. What a press does
// depends on the shape under it, the current selection and the tool, so the tests choose press
// positions and set the selection on purpose.
class OverlayMarkupInputTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    controller().showOverlay();
    key(canvas(0), Qt::Key_M);  // markup on: the select tool
  }
  // Goes straight to the shared manager instead of the palette, so the tool holds for the canvases
  // of both displays.
  void use(AnnotationTool tool) { manager().setCurrentTool(tool); }
};

// One drag from (200, 200) on the second display. The release point is in that canvas's view
// points.
struct DraftCase {
  const char* name;
  AnnotationTool tool;
  QPoint to;
  bool added;
};

// Length is the straight distance from press to release: 3 across and 4 down gives exactly 5 and
// is dropped, so the limit itself does not count as long enough.
TEST_F(OverlayMarkupInputTest, DraftedShapesAreAddedWhenLongerThanFivePoints) {
  const DraftCase cases[] = {
      {"box", AnnotationTool::box, {300, 260}, true},
      {"arrow", AnnotationTool::arrow, {300, 200}, true},
      {"ellipse 3 x 4 is five long: dropped", AnnotationTool::ellipse, {203, 204}, false},
      {"highlight plain click", AnnotationTool::highlight, {200, 200}, false},
      {"select tool draws nothing", AnnotationTool::select, {300, 300}, false},
  };
  for (const auto& c : cases) {
    // Every case presses at the same point. A shape left there by the case before would be grabbed
    // instead of a new one being drafted.
    manager().clearAll();
    use(c.tool);
    auto* view = canvas(1);  // global x = view x + 1600
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(view, c.to);
    // The short ellipse passes through here too: a draft exists during the drag whatever its
    // length, and the threshold only applies on release.
    if (c.tool != AnnotationTool::select && c.to != QPoint(200, 200)) {
      EXPECT_TRUE(view->draftAnnotation()) << c.name;
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, c.to);
    EXPECT_FALSE(view->draftAnnotation()) << c.name;
    // Fatal on purpose, since the lines below index the first annotation.
    ASSERT_EQ(manager().annotations().size(), c.added ? 1u : 0u) << c.name;
    if (!c.added) continue;
    const Annotation a = manager().annotations()[0];
    EXPECT_EQ(a.start, QPointF(1800, 200)) << c.name;
    EXPECT_EQ(a.end, QPointF(c.to) + QPointF(1600, 0)) << c.name;
    EXPECT_EQ(a.kind, *annotationKind(c.tool)) << c.name;
    EXPECT_EQ(a.color, manager().markupColor()) << c.name;
    EXPECT_EQ(a.strokeWidth, manager().markupStrokeWidth()) << c.name;
    EXPECT_EQ(a.role, Annotation::Role::human) << c.name;
    EXPECT_EQ(manager().selectedAnnotationId(), a.id) << c.name;
  }
}

TEST_F(OverlayMarkupInputTest, PressOnAShapeGrabsAndMovesItWithAnyTool) {
  use(AnnotationTool::box);
  drag(canvas(0), {100, 100}, {200, 200});
  const QUuid id = manager().annotations()[0].id;
  // Drawing left the box selected. Clearing that makes the later check prove that the press itself
  // selects the shape.
  manager().setSelectedAnnotationId(std::nullopt);
  use(AnnotationTool::arrow);
  drag(canvas(0), {150, 100}, {170, 130});  // on the top edge
  ASSERT_EQ(manager().annotations().size(), 1u);
  EXPECT_EQ(manager().selectedAnnotationId(), id);
  // The drag runs by (20, 30), so both ends shift by that much and the box keeps its size. The
  // arrow tool adds nothing.
  EXPECT_EQ(manager().annotations()[0].start, QPointF(120, 130));
  EXPECT_EQ(manager().annotations()[0].end, QPointF(220, 230));
  EXPECT_FALSE(canvas(0)->movingAnnotationId());
}

TEST_F(OverlayMarkupInputTest, PressNearAHandleOfTheSelectedShapeReshapesIt) {
  use(AnnotationTool::box);
  drag(canvas(0), {100, 100}, {200, 200});
  // The new box is still selected, which gives it handles. The press lies 5 and 6 points off the
  // corner (200, 200).
  QTest::mousePress(canvas(0), Qt::LeftButton, {}, QPoint(205, 206));
  EXPECT_EQ(canvas(0)->activeHandle(), Annotation::Handle::bottomRight);
  QTest::mouseMove(canvas(0), QPoint(250, 240));
  QTest::mouseRelease(canvas(0), Qt::LeftButton, {}, QPoint(250, 240));
  // The corner lands on the pointer itself, without keeping the press offset: 250 - 100 = 150 wide
  // and 240 - 100 = 140 high.
  EXPECT_EQ(manager().annotations()[0].boundingRect(), QRectF(100, 100, 150, 140));
  EXPECT_FALSE(canvas(0)->activeHandle());
}

TEST_F(OverlayMarkupInputTest, SelectToolOnEmptyCanvasOnlyClearsTheSelection) {
  use(AnnotationTool::box);
  drag(canvas(0), {100, 100}, {200, 200});
  use(AnnotationTool::select);
  manager().setSelectedAnnotationId(manager().annotations()[0].id);
  QTest::mouseClick(canvas(0), Qt::LeftButton, {}, QPoint(600, 600));
  EXPECT_FALSE(manager().selectedAnnotationId());
  EXPECT_EQ(manager().annotations().size(), 1u);
}

TEST_F(OverlayMarkupInputTest, TextToolAddsAShapeAtOnceAndItsPopoverGivesTheWords) {
  use(AnnotationTool::text);
  auto* view = canvas(0);
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(400, 300));
  ASSERT_EQ(manager().annotations().size(), 1u);
  EXPECT_EQ(manager().annotations()[0].kind, Annotation::Kind::text);
  EXPECT_EQ(manager().annotations()[0].start, QPointF(400, 300));
  ASSERT_TRUE(view->activeTextPopover());
  auto* field = view->activeTextPopover()->field();
  EXPECT_EQ(field->placeholderText(), "Type text · Enter to place");
  QTest::keyClicks(field, "  spaced  ");
  QTest::keyClick(field, Qt::Key_Return);
  // The popover may be gone or merely closed at this point, so both count as done.
  ASSERT_TRUE(glimmerpad_test::waitUntil(
      [&] { return !view->activeTextPopover() || view->activeTextPopover()->isClosed(); }));
  ASSERT_EQ(manager().annotations().size(), 1u);
  EXPECT_EQ(manager().annotations()[0].text, "  spaced  ");  // nothing trimmed

  // A click on the shape grabs it instead of adding another.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(410, 310));
  // Still one shape, and its popover stays shut: grabbing a text shape with a click does not open
  // its words for editing.
  EXPECT_EQ(manager().annotations().size(), 1u);
  EXPECT_FALSE(view->activeTextPopover());
}

TEST_F(OverlayMarkupInputTest, TextPopoverClosedEmptyRemovesTheShape) {
  use(AnnotationTool::text);
  auto* view = canvas(0);
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(400, 300));
  ASSERT_TRUE(view->activeTextPopover());
  // A press elsewhere on the canvas closes the popover, which commits the empty field.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(800, 700));
  // The second click placed a new text shape; the first, empty one is gone.
  ASSERT_EQ(manager().annotations().size(), 1u);
  // One press does two things in order: it commits the open popover, which removes the empty
  // shape, and then places the next one.
  EXPECT_EQ(manager().annotations()[0].start, QPointF(800, 700));
  view->activeTextPopover()->close();
  // Closing from code follows the same rule as closing by a press, so no empty text shape is left.
  EXPECT_TRUE(manager().annotations().empty());
}

}  // namespace
}  // namespace overlay_test
