// The canvas's mouse gestures: drawing each kind, selecting, moving, reshaping, the review locks,
// text through the in-canvas field and image placement.
#include <QLineEdit>

#include "PresentSurfaceFixture.h"

namespace present_surface_test {
namespace {

// Plays mouse gestures on the canvases of two screens and checks what they leave in the shared
// model. The same press can select, move, reshape, pass through or start a new mark, depending on
// the tool, the mark under it and whether a review is going on. Tests set the tool and the
// existing marks in the model first, then drag or click in global points, then read the
// annotations and the selection back. Text and images take a second step, through a field in the
// canvas or a dialog's callback.
class PresentCanvasInputTest : public PresentSurfaceFixture {
 protected:
  void SetUp() override {
    PresentSurfaceFixture::SetUp();
    // Opens the drawing surface, so each test starts with it active.
    controller->toggle();
  }
};

// A finished drag gives one mark with the tool's kind, the model's stroke width and the exact end
// points, and selects it.
TEST_F(PresentCanvasInputTest, DraggingOutShapesOnEitherScreen) {
  struct Case {
    const char* name;
    AnnotationTool tool;
    size_t screen;
    QPointF from, to;
    // Empty when the drag must leave no mark.
    std::optional<Annotation::Kind> made;
  };
  using K = Annotation::Kind;
  // A drag has to be longer than 5 points: 100 to 105 is taken for a click, 100 to 105.1 makes an
  // arrow.
  const std::vector<Case> cases = {
      {"arrow", AnnotationTool::arrow, 0, {100, 100}, {300, 250}, K::arrow},
      {"box on the second screen", AnnotationTool::box, 1, {1700, 100}, {1900, 300}, K::box},
      {"ellipse", AnnotationTool::ellipse, 0, {400, 400}, {500, 450}, K::ellipse},
      {"highlight", AnnotationTool::highlight, 0, {600, 100}, {800, 130}, K::highlight},
      {"exactly 5 points is no mark", AnnotationTool::arrow, 0, {100, 600}, {105, 600}, {}},
      {"5.1 points is a mark", AnnotationTool::arrow, 0, {100, 700}, {105.1, 700}, K::arrow},
      {"the select tool draws nothing", AnnotationTool::select, 0, {900, 600}, {1000, 700}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller->clearStrokes();
    model().setCurrentTool(c.tool);
    model().setMarkupStrokeWidth(3);
    drag(c.from, c.to, c.screen);
    const auto marks = model().annotations();
    // The preview must be gone after the release, also when the drag was too short to become a
    // mark.
    EXPECT_FALSE(canvas(c.screen)->draft());
    if (!c.made) {
      EXPECT_TRUE(marks.empty());
      continue;
    }
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].kind, *c.made);
    EXPECT_EQ(marks[0].start, c.from);  // global points, whichever screen
    EXPECT_EQ(marks[0].end, c.to);
    EXPECT_EQ(marks[0].strokeWidth, 3);
    EXPECT_EQ(marks[0].role, Annotation::Role::human);
    EXPECT_EQ(model().selectedAnnotationId(), marks[0].id);
    EXPECT_TRUE(model().timestampsMs().count(marks[0].id));
  }
}

// The arrow tool is active throughout, so a press that is not taken by the box shows itself as a
// second mark.
TEST_F(PresentCanvasInputTest, PressesOnMarksSelectMoveAndReshapeThemInsteadOfDrawing) {
  using R = Annotation::Role;
  struct Case {
    const char* name;
    bool reviewing;
    R role;
    bool removed;
    QPointF from, to;            // the box spans (100,100)-(300,200)
    bool selects;
    QPointF start, end;          // the box afterwards
    size_t markCount;            // a drag that misses the box draws an arrow
  };
  // Moving adds the drag to both corners: (100,150) to (140,170) is (40,20), so the box starts at
  // (140,120). Reshaping changes the dragged corner alone. A locked mark is still selected, but
  // the drag neither moves it nor draws over it. Comments can be grabbed during a review and
  // removed marks cannot, so a press on a hidden or removed mark draws.
  const std::vector<Case> cases = {
      {"drag on the edge moves", false, R::human, false, {100, 150}, {140, 170}, true, {140, 120}, {340, 220}, 1},
      {"corner handle reshapes", false, R::human, false, {300, 200}, {400, 260}, true, {100, 100}, {400, 260}, 1},
      {"agent mark outside review moves", false, R::agent, false, {200, 100}, {200, 130}, true, {100, 130}, {300, 230}, 1},
      {"in review an agent mark is locked", true, R::agent, false, {100, 150}, {140, 170}, true, {100, 100}, {300, 200}, 1},
      {"in review a comment moves", true, R::review, false, {100, 150}, {140, 170}, true, {140, 120}, {340, 220}, 1},
      {"a hidden comment is passed through", false, R::review, false, {100, 150}, {140, 190}, false, {100, 100}, {300, 200}, 2},
      {"a removed mark is passed through", true, R::agent, true, {100, 150}, {140, 190}, false, {100, 100}, {300, 200}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller->clearStrokes();
    model().setCurrentTool(AnnotationTool::arrow);
    Annotation box = mark(Annotation::Kind::box, {100, 100}, {300, 200}, c.role, c.removed);
    model().setAnnotations({box});
    model().setReviewing(c.reviewing);
    // Reshaping starts from a selected mark.
    if (std::string(c.name).find("handle") != std::string::npos) model().setSelectedAnnotationId(box.id);
    drag(c.from, c.to);
    const auto marks = model().annotations();
    ASSERT_EQ(marks.size(), c.markCount);
    EXPECT_EQ(marks[0].start, c.start);
    EXPECT_EQ(marks[0].end, c.end);
    if (c.selects) {
      EXPECT_EQ(model().selectedAnnotationId(), box.id);
    }
    if (c.markCount == 2) {
      EXPECT_EQ(marks[1].kind, Annotation::Kind::arrow);
      // What is drawn during a review is a comment; outside it is an ordinary mark.
      EXPECT_EQ(marks[1].role, c.reviewing ? R::review : R::human);
    }
  }
}

TEST_F(PresentCanvasInputTest, AClickOnAnEmptySpotClearsTheSelection) {
  // The select tool is needed here, as a click with the text tool would place a mark on the empty
  // spot.
  model().setCurrentTool(AnnotationTool::select);
  Annotation box = mark(Annotation::Kind::box, {100, 100}, {300, 200});
  model().setAnnotations({box});
  click({100, 150});
  EXPECT_EQ(model().selectedAnnotationId(), box.id);
  click({800, 600});
  EXPECT_FALSE(model().selectedAnnotationId());
  EXPECT_EQ(model().annotations().size(), 1u);
}

TEST_F(PresentCanvasInputTest, TextIsPlacedThroughAFieldInsideTheCanvas) {
  model().setCurrentTool(AnnotationTool::text);
  // On the second screen, to show that the mark's point is global while the field belongs to that
  // screen's canvas.
  click({1800, 300}, 1);
  auto marks = model().annotations();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].kind, Annotation::Kind::text);
  EXPECT_EQ(marks[0].start, QPointF(1800, 300));
  // The mark exists before a letter is typed; the field then fills in its text.
  EXPECT_EQ(model().selectedAnnotationId(), marks[0].id);
  AnnotationTextPopover* field = canvas(1)->activeTextPopover();
  ASSERT_NE(field, nullptr);
  // A child of the canvas, so no pop-up grab eats the press that closes it.
  EXPECT_FALSE(field->isWindow());
  EXPECT_EQ(field->parentWidget(), canvas(1));
  EXPECT_TRUE(field->isVisible());

  QTest::keyClicks(field->field(), "Look here");
  QTest::keyClick(field->field(), Qt::Key_Return);
  EXPECT_EQ(model().annotations()[0].text, QStringLiteral("Look here"));
  EXPECT_FALSE(canvas(1)->activeTextPopover());
  // The keyboard goes back to the toolbar.
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return focus->focused == toolbar()->winId(); }));
}

// One press does two things in a fixed order: the open field is closed first, keeping or dropping
// its mark, and then the press acts on the canvas as usual.
TEST_F(PresentCanvasInputTest, ThePressThatClosesTheTextFieldCommitsAndGoesOn) {
  model().setCurrentTool(AnnotationTool::text);
  click({200, 200});
  QTest::keyClicks(canvas()->activeTextPopover()->field(), "first");
  // Another press on an empty spot: the text is kept and a second text mark starts there.
  click({600, 500});
  auto marks = model().annotations();
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].text, QStringLiteral("first"));
  EXPECT_EQ(marks[1].start, QPointF(600, 500));
  ASSERT_NE(canvas()->activeTextPopover(), nullptr);

  // Closing an empty field takes its mark away again; the press selects the first text.
  click({205, 205});
  marks = model().annotations();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].text, QStringLiteral("first"));
  EXPECT_EQ(model().selectedAnnotationId(), marks[0].id);
}

TEST_F(PresentCanvasInputTest, EscapeInTheTextFieldClosesItKeepingTheTextAndStaysOpen) {
  model().setCurrentTool(AnnotationTool::text);
  click({200, 200});
  AnnotationTextPopover* field = canvas()->activeTextPopover();
  QTest::keyClicks(field->field(), "kept");
  QTest::keyClick(field->field(), Qt::Key_Escape);
  EXPECT_FALSE(canvas()->activeTextPopover());
  ASSERT_EQ(model().annotations().size(), 1u);
  EXPECT_EQ(model().annotations()[0].text, QStringLiteral("kept"));
  // The field takes the Escape itself; it must not go on and close the drawing surface.
  EXPECT_TRUE(controller->isActive());
}

TEST_F(PresentCanvasInputTest, ASelectedLockedMarkShowsItsHandles) {
  Annotation agent = mark(Annotation::Kind::box, {100, 100}, {300, 200}, Annotation::Role::agent);
  model().setAnnotations({agent});
  model().setReviewing(true);
  // Paints the marks into a transparent image and reads the box's top left corner, which makes the
  // handle visible to the test without a screen.
  auto cornerPixel = [&] {
    QImage shot(canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    QPainter painter(&shot);
    canvas()->paintMarks(painter);
    painter.end();
    return shot.pixelColor(100, 100);
  };
  // The corner already has the box's own line, so the test compares before and after the click and
  // does not merely look for paint.
  const QColor unselected = cornerPixel();
  click({200, 100});
  EXPECT_EQ(model().selectedAnnotationId(), agent.id);
  EXPECT_NE(cornerPixel(), unselected);  // the white handle dot over the corner
}

// A text without letters has no extent of its own, and start and end are the same point here.
// Without a substitute size it could hardly be hit again.
TEST_F(PresentCanvasInputTest, AnEmptyTextIsHitAsAnEightyByTwentyBox) {
  model().setCurrentTool(AnnotationTool::select);
  Annotation text = mark(Annotation::Kind::text, {100, 100}, {100, 100});
  model().setAnnotations({text});
  struct Case { QPointF at; bool hit; };
  // The box reaches from (100,100) to (180,120), with a margin around it. (187,127) is 7 points
  // outside and hits; (189.5,110) and (150,129.5) are 9.5 points outside and miss.
  for (const Case& c : std::vector<Case>{{{175, 115}, true}, {{187, 127}, true}, {{189.5, 110}, false}, {{150, 129.5}, false}}) {
    SCOPED_TRACE(c.at.x());
    // Otherwise the selection of the case before could pass for a hit.
    model().setSelectedAnnotationId(std::nullopt);
    click(c.at);
    EXPECT_EQ(model().selectedAnnotationId().has_value(), c.hit);
  }
}

TEST_F(PresentCanvasInputTest, AnImageIsFittedIntoTheDraggedRectangle) {
  model().setCurrentTool(AnnotationTool::image);
  drag({100, 100}, {200, 400});
  ASSERT_EQ(imageDialogsOpened, 1);
  // The drag merely reserves the rectangle; the mark is made when the dialog delivers a picture.
  EXPECT_TRUE(model().annotations().empty());
  QImage square(50, 50, QImage::Format_ARGB32);
  square.fill(Qt::blue);
  pendingImage(square);
  const auto marks = model().annotations();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].kind, Annotation::Kind::image);
  // The rectangle is 100 x 300 and the picture square, so it becomes 100 x 100, centred: 100 +
  // (300 - 100) / 2 = 200 down to 300. It is enlarged on screen, while the stored picture keeps
  // its 50 x 50 pixels.
  EXPECT_EQ(marks[0].start, QPointF(100, 200));
  EXPECT_EQ(marks[0].end, QPointF(200, 300));
  EXPECT_EQ(marks[0].image.size(), QSize(50, 50));

  // Cancelled, or a drag too short to ask: nothing.
  drag({500, 100}, {600, 200});
  // A null image is how the dialog reports a cancel.
  pendingImage(QImage());
  drag({700, 100}, {703, 103});
  // The last drag is about 4.2 points long, below the limit for a mark, so the dialog is not
  // opened a third time.
  EXPECT_EQ(imageDialogsOpened, 2);
  EXPECT_EQ(model().annotations().size(), 1u);
}

// Each canvas paints from the one shared list, shifted to its own origin, so a mark is not tied to
// the screen it began on.
TEST_F(PresentCanvasInputTest, AMarkAcrossTwoScreensIsDrawnOnBoth) {
  model().setAnnotations({mark(Annotation::Kind::box, {1400, 200}, {1800, 400})});
  for (size_t screen : {0u, 1u}) {
    QImage shot(canvas(screen)->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    QPainter painter(&shot);
    canvas(screen)->paintMarks(painter);
    painter.end();
    // The top edge at global y 200 on either side of the seam.
    const QPoint probe = screen == 0 ? QPoint(1500, 200) : QPoint(100, 200);
    // A transparent start image makes paint of whatever colour count.
    EXPECT_GT(qAlpha(shot.pixel(probe)), 0) << screen;
  }
}

}  // namespace
}  // namespace present_surface_test
