/*
 * Pins down the annotation model without painting anything: raw names, equality, bounding
 * geometry, hit tests, handles, reshaping and moving. Tests build values with shape() and compare
 * the results of const queries, or of reshaped and moved, which return changed copies. Y grows
 * downwards, so positive angles turn clockwise, and angles are in radians. The tables list cases
 * on either side of a limit, because edges, ties and zero sizes are where the behaviour is easiest
 * to change by accident. Text size is passed in by the caller, as the model does not measure
 * fonts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Annotation.h"
#include "core/AnnotationTool.h"
#include "core/MarkupColors.h"

using namespace vm;
using Kind = Annotation::Kind;
using Handle = Annotation::Handle;

namespace {

Annotation shape(Kind kind, QPointF start, QPointF end, double rotation = 0) {
  return Annotation(QUuid::createUuid(), kind, start, end, MarkupColors::defaultColor(), 6, "",
                    "", QImage(), rotation, Annotation::Role::human, false);
}

// Turning goes through sine and cosine, where the cosine of M_PI / 2 is a tiny number instead of
// 0, so turned points cannot be compared exactly.
void expectNear(QPointF actual, QPointF expected, const char* name) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << name;
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << name;
}

}  // namespace

TEST(AnnotationRawValues, ExactCaseSensitiveMatchOnly) {
  for (Kind kind : {Kind::arrow, Kind::box, Kind::ellipse, Kind::highlight, Kind::text, Kind::image})
    EXPECT_EQ(Annotation::kindFromRawValue(Annotation::rawValue(kind)), kind);
  EXPECT_EQ(Annotation::rawValue(Kind::highlight), "highlight");
  // Other letter case and surrounding spaces are refused, and so is region, which names a tool but
  // not a kind.
  for (const char* text : {"Arrow", "ARROW", "", " arrow", "arrow ", "region"})
    EXPECT_FALSE(Annotation::kindFromRawValue(text).has_value()) << text;

  EXPECT_EQ(Annotation::roleFromRawValue("review"), Annotation::Role::review);
  EXPECT_EQ(Annotation::roleFromRawValue("agent"), Annotation::Role::agent);
  EXPECT_EQ(Annotation::rawValue(Annotation::Role::human), "human");
  EXPECT_FALSE(Annotation::roleFromRawValue("Human").has_value());

  QStringList names;
  for (AnnotationTool tool : allAnnotationTools()) {
    names << rawValue(tool);
    EXPECT_EQ(annotationToolFromRawValue(rawValue(tool)), tool);
  }
  // Fixes both the spelling and the order of the tools, so adding or moving one means changing
  // this string.
  EXPECT_EQ(names.join(','), "select,region,arrow,box,ellipse,highlight,text,image");
  EXPECT_EQ(annotationToolFromRawValue("region"), AnnotationTool::region);
  // Select and region draw no annotation, so callers must expect nullopt from annotationKind.
  EXPECT_FALSE(annotationKind(AnnotationTool::region).has_value());
  EXPECT_FALSE(annotationKind(AnnotationTool::select).has_value());
  EXPECT_EQ(annotationKind(AnnotationTool::image), Kind::image);
  EXPECT_FALSE(annotationToolFromRawValue("Select").has_value());
}

TEST(AnnotationEquality, IgnoresColourAndImageOnly) {
  Annotation a = shape(Kind::box, {0, 0}, {10, 10});
  // The copy keeps the same id, so any inequality below comes from the field that was changed.
  Annotation b = a;
  b.color = MarkupColors::presets()[3];
  b.image = QImage(4, 4, QImage::Format_ARGB32);
  EXPECT_EQ(a, b);
  b.regionIndex = 1;
  EXPECT_NE(a, b);
  // Copied from a again instead of b, so each check isolates one field.
  Annotation c = a;
  c.displayId = 7;
  EXPECT_NE(a, c);
  Annotation d = a;
  d.removed = true;
  EXPECT_NE(a, d);
}

TEST(AnnotationGeometry, RectangleCentreAndAnchor) {
  Annotation box = shape(Kind::box, {100, 80}, {20, 10});
  // The corners are given in reverse; the rectangle is normalised to x from 20 to 100 and y from
  // 10 to 80.
  EXPECT_EQ(box.boundingRect(), QRectF(20, 10, 80, 70));
  EXPECT_EQ(box.center(), QPointF(60, 45));
  EXPECT_EQ(box.anchorForRegion(), QPointF(60, 45));
  // An arrow belongs to the region its tip points into, text to the one where it starts, and other
  // shapes are placed by their centre.
  EXPECT_EQ(shape(Kind::arrow, {0, 0}, {30, 40}).anchorForRegion(), QPointF(30, 40));
  EXPECT_EQ(shape(Kind::text, {5, 6}, {300, 400}).anchorForRegion(), QPointF(5, 6));
}

TEST(AnnotationHitTest, EveryKindWithTolerance8) {
  // The end point is deliberately far from the text, for the last case, where a click on it must
  // miss.
  Annotation text = shape(Kind::text, {200, 300}, {0, 0});
  const QSizeF textSize(100, 18);
  // Rectangles include their left and top edges but not their right and bottom ones. A box from 0
  // to 100 with tolerance 8 hits in -8 to 108 except in the inner rectangle from 8 to 92, so x = 8
  // misses. A box 16 wide or less has no inner part and hits throughout. A circle of radius 50
  // hits between radius 42 and 58, while a flat ellipse uses the whole grown rectangle. A turned
  // image is tested as if upright.
  struct Case {
    const char* name;
    Annotation annotation;
    QPointF point;
    bool hits;
  } cases[] = {
      {"arrow: on the shaft", shape(Kind::arrow, {0, 0}, {100, 0}), {50, 0}, true},
      {"arrow: tolerance away", shape(Kind::arrow, {0, 0}, {100, 0}), {50, 8}, true},
      {"arrow: past the tolerance", shape(Kind::arrow, {0, 0}, {100, 0}), {50, 8.1}, false},
      {"arrow: beyond the tip", shape(Kind::arrow, {0, 0}, {100, 0}), {108, 0}, true},
      {"arrow: far beyond the tip", shape(Kind::arrow, {0, 0}, {100, 0}), {108.1, 0}, false},
      {"arrow of zero length: near its point", shape(Kind::arrow, {10, 10}, {10, 10}), {10, 18}, true},
      {"arrow of zero length: too far", shape(Kind::arrow, {10, 10}, {10, 10}), {10, 18.5}, false},
      {"box: on the outline", shape(Kind::box, {0, 0}, {100, 100}), {0, 50}, true},
      {"box: inside the band", shape(Kind::box, {0, 0}, {100, 100}), {7.9, 50}, true},
      {"box: inner edge is inside the inner rectangle", shape(Kind::box, {0, 0}, {100, 100}), {8, 50}, false},
      {"box: centre", shape(Kind::box, {0, 0}, {100, 100}), {50, 50}, false},
      {"box: outer left edge is in", shape(Kind::box, {0, 0}, {100, 100}), {-8, 50}, true},
      {"box: outer right edge is out", shape(Kind::box, {0, 0}, {100, 100}), {108, 50}, false},
      {"box: just inside the outer right edge", shape(Kind::box, {0, 0}, {100, 100}), {107.9, 50}, true},
      {"box 10 wide: whole grown rectangle", shape(Kind::box, {0, 0}, {10, 100}), {5, 50}, true},
      {"box 16 wide: empty inner rectangle", shape(Kind::box, {0, 0}, {16, 100}), {8, 50}, true},
      {"box corners in any order", shape(Kind::box, {100, 100}, {0, 0}), {100, 50}, true},
      {"circle: radius 42.01", shape(Kind::ellipse, {0, 0}, {100, 100}), {92.01, 50}, true},
      {"circle: radius 57.99", shape(Kind::ellipse, {0, 0}, {100, 100}), {107.99, 50}, true},
      {"circle: radius 41.9", shape(Kind::ellipse, {0, 0}, {100, 100}), {91.9, 50}, false},
      {"circle: radius 58.1", shape(Kind::ellipse, {0, 0}, {100, 100}), {108.1, 50}, false},
      {"circle: centre", shape(Kind::ellipse, {0, 0}, {100, 100}), {50, 50}, false},
      {"flat ellipse: in the grown rectangle", shape(Kind::ellipse, {0, 50}, {100, 50}), {50, 57.9}, true},
      {"flat ellipse: top edge is in", shape(Kind::ellipse, {0, 50}, {100, 50}), {50, 42}, true},
      {"flat ellipse: bottom edge is out", shape(Kind::ellipse, {0, 50}, {100, 50}), {50, 58}, false},
      {"highlight: centre", shape(Kind::highlight, {0, 0}, {100, 100}), {50, 50}, true},
      {"highlight: outer corner", shape(Kind::highlight, {0, 0}, {100, 100}), {-8, -8}, true},
      {"highlight: past the right edge", shape(Kind::highlight, {0, 0}, {100, 100}), {108, 50}, false},
      {"turned image: upright area counts", shape(Kind::image, {0, 0}, {200, 100}, M_PI / 2), {190, 50}, true},
      {"turned image: turned area does not", shape(Kind::image, {0, 0}, {200, 100}, M_PI / 2), {100, 140}, false},
      {"image of zero size: near its point", shape(Kind::image, {10, 10}, {10, 10}), {17, 3}, true},
      {"text: inside", text, {250, 310}, true},
      {"text: above its start", text, {250, 280}, false},
      {"text: left tolerance edge", text, {192, 300}, true},
      {"text: bottom tolerance edge is out", text, {250, 326}, false},
      {"text: end point does not count", text, {0, 0}, false},
  };
  for (const auto& c : cases) {
    // Only text uses the measured size. Its rectangle, 200 to 300 by 300 to 318, grows by 8 to 192
    // to 308 by 292 to 326.
    QSizeF size = c.annotation.kind == Kind::text ? textSize : QSizeF(0, 0);
    EXPECT_EQ(c.annotation.hitTest(c.point, 8, size), c.hits) << c.name;
  }
}

TEST(AnnotationHandles, OrderAndPositionsByKind) {
  using HP = Annotation::HandlePoint;
  EXPECT_EQ(shape(Kind::arrow, {1, 2}, {3, 4}).handles(),
            (std::vector<HP>{{Handle::start, {1, 2}}, {Handle::end, {3, 4}}}));
  // Corners are named by their place in the normalised rectangle, not by which point was the
  // start.
  EXPECT_EQ(shape(Kind::ellipse, {100, 50}, {0, 0}).handles(),
            (std::vector<HP>{{Handle::topLeft, {0, 0}},
                             {Handle::topRight, {100, 0}},
                             {Handle::bottomLeft, {0, 50}},
                             {Handle::bottomRight, {100, 50}}}));
  EXPECT_TRUE(shape(Kind::text, {0, 0}, {100, 50}).handles().empty());
  // The rotate handle comes last and sits 30 above the middle of the top edge, outside the frame.
  EXPECT_EQ(shape(Kind::image, {0, 0}, {200, 100}).handles().back(), (HP{Handle::rotate, {100, -30}}));

  // Turned a quarter clockwise about (100, 50): the top-left corner moves to the top right and
  // the rotate handle to the right side.
  auto turned = shape(Kind::image, {0, 0}, {200, 100}, M_PI / 2).handles();
  // Stops here on a wrong count, because the lines below index the vector unchecked.
  ASSERT_EQ(turned.size(), 5u);
  // From the centre the corner is at (-100, -50). A quarter turn maps (x, y) to (-y, x), giving
  // (50, -100), which is (150, -50) on screen.
  expectNear(turned[0].point, {150, -50}, "topLeft");
  expectNear(turned[1].point, {150, 150}, "topRight");
  expectNear(turned[2].point, {50, -50}, "bottomLeft");
  expectNear(turned[3].point, {50, 150}, "bottomRight");
  // (0, -80) from the centre becomes (80, 0).
  expectNear(turned[4].point, {180, 50}, "rotate");
}

TEST(AnnotationHandles, NearestWithinToleranceTiesGoToTheEarlier) {
  Annotation box = shape(Kind::box, {0, 0}, {100, 50});
  // The nearest handle wins, and a later one must be strictly nearer to replace an earlier one. At
  // (50, 25) all four corners are about 55.9 away, so topLeft is returned. A distance equal to the
  // tolerance still counts.
  struct Case {
    const char* name;
    Annotation annotation;
    QPointF point;
    double tolerance;
    std::optional<Handle> handle;
  } cases[] = {
      {"near top-left", box, {1, 1}, 12, Handle::topLeft},
      {"near bottom-right", box, {99, 49}, 12, Handle::bottomRight},
      {"top-left and top-right tie", box, {50, 0}, 50, Handle::topLeft},
      {"top-right and bottom-right tie", box, {100, 25}, 25, Handle::topRight},
      {"top-left and bottom-left tie", box, {0, 25}, 25, Handle::topLeft},
      {"bottom-left and bottom-right tie", box, {50, 50}, 50, Handle::bottomLeft},
      {"all four tie", box, {50, 25}, 60, Handle::topLeft},
      {"nothing within the tolerance", box, {50, 25}, 12, std::nullopt},
      {"exactly at the tolerance", box, {12, 0}, 12, Handle::topLeft},
      {"zero-length arrow: start before end", shape(Kind::arrow, {5, 5}, {5, 5}), {6, 6}, 12, Handle::start},
      {"arrow end strictly nearer", shape(Kind::arrow, {0, 0}, {10, 0}), {6, 0}, 12, Handle::end},
      {"text has none", shape(Kind::text, {0, 0}, {0, 0}), {0, 0}, 12, std::nullopt},
      {"image rotate handle", shape(Kind::image, {0, 0}, {200, 100}), {100, -28}, 12, Handle::rotate},
  };
  for (const auto& c : cases) EXPECT_EQ(c.annotation.handle(c.point, c.tolerance), c.handle) << c.name;
}

TEST(AnnotationReshape, HandlesAndCorners) {
  Annotation image = shape(Kind::image, {0, 0}, {200, 100});
  Annotation box = shape(Kind::box, {0, 0}, {200, 100});
  Annotation turned = shape(Kind::image, {0, 0}, {200, 100}, M_PI / 2);
  // The corner opposite the dragged one stays fixed and becomes the start; the dragged corner
  // becomes the end. Images use the smaller of the two scale factors: dragging 200 x 100 to (300,
  // 300) gives factors 1.5 and 3, hence 300 x 150. For topLeft to (-100, 50) they are 1.5 and 0.5,
  // which puts the end at (100, 50). With a zero width or height there is no proportion to keep,
  // so the corner follows the pointer.
  struct Case {
    const char* name;
    Annotation annotation;
    Handle handle;
    QPointF to;
    QPointF start;
    QPointF end;
  } cases[] = {
      {"arrow start", shape(Kind::arrow, {0, 0}, {10, 10}), Handle::start, {5, 6}, {5, 6}, {10, 10}},
      {"arrow end", shape(Kind::arrow, {0, 0}, {10, 10}), Handle::end, {5, 6}, {0, 0}, {5, 6}},
      {"image keeps its proportions", image, Handle::bottomRight, {300, 300}, {0, 0}, {300, 150}},
      {"box follows the pointer", box, Handle::bottomRight, {300, 300}, {0, 0}, {300, 300}},
      {"image top-left toward the anchor", image, Handle::topLeft, {-100, 50}, {200, 100}, {100, 50}},
      {"image top-right past the anchor", image, Handle::topRight, {-20, 90}, {0, 100}, {-20, 90}},
      {"box top-left across", box, Handle::topLeft, {250, 150}, {200, 100}, {250, 150}},
      {"flat image follows the pointer", shape(Kind::image, {0, 0}, {200, 0}), Handle::bottomRight, {300, 300}, {0, 0}, {300, 300}},
      {"image of zero width follows the pointer", shape(Kind::image, {0, 0}, {0, 100}), Handle::topLeft, {-5, -5}, {0, 100}, {-5, -5}},
      // The pointer is turned back into the upright frame: (0, 250) on screen is (300, 150) there.
      {"turned image", turned, Handle::bottomRight, {0, 250}, {0, 0}, {300, 150}},
  };
  for (const auto& c : cases) {
    Annotation result = c.annotation.reshaped(c.handle, c.to);
    expectNear(result.start, c.start, c.name);
    expectNear(result.end, c.end, c.name);
    // Reshaping by a corner must not alter the turn or the identity of the annotation.
    EXPECT_EQ(result.rotation, c.annotation.rotation) << c.name;
    EXPECT_EQ(result.id, c.annotation.id) << c.name;
  }
}

TEST(AnnotationReshape, RotateHandleSetsTheTurnClockwise) {
  Annotation image = shape(Kind::image, {0, 0}, {200, 100});  // centre (100, 50)
  // The angle is measured at the centre from straight up, clockwise positive. (200, -50) lies 100
  // right of and 100 above the centre, which gives M_PI / 4. Left is -M_PI / 2 rather than three
  // quarters of a turn.
  struct Case {
    const char* name;
    QPointF to;
    double rotation;
  } cases[] = {
      {"straight above", {100, -100}, 0},
      {"to the right", {300, 50}, M_PI / 2},
      {"straight below", {100, 200}, M_PI},
      {"to the left", {-100, 50}, -M_PI / 2},
      {"upper right", {200, -50}, M_PI / 4},
  };
  for (const auto& c : cases) {
    Annotation result = image.reshaped(Handle::rotate, c.to);
    EXPECT_NEAR(result.rotation, c.rotation, 1e-12) << c.name;
    // Rotating changes only the angle; the stored points stay those of the upright frame.
    EXPECT_EQ(result.start, image.start) << c.name;
    EXPECT_EQ(result.end, image.end) << c.name;
  }
  // Turned a quarter, the image still reports its rotate handle under the pointer that set it.
  Annotation turned = image.reshaped(Handle::rotate, {300, 50});
  // The pointer was 200 from the centre, but the handle stays 80 away from it, so it is found at
  // (180, 50), in the pointer's direction.
  EXPECT_EQ(turned.handle({180, 50}, 12), Handle::rotate);
}

TEST(AnnotationMove, TranslatesBothPointsAndKeepsTheRest) {
  // A rotation and, below, a label and region index are set so that a move that rebuilds the
  // annotation without them is noticed.
  Annotation a = shape(Kind::image, {10, 20}, {30, 40}, 0.5);
  a.label = "note";
  a.regionIndex = 3;
  Annotation moved = a.moved({5, -5});
  EXPECT_EQ(moved.start, QPointF(15, 15));
  EXPECT_EQ(moved.end, QPointF(35, 35));
  EXPECT_EQ(moved.rotation, 0.5);
  EXPECT_EQ(moved.label, "note");
  EXPECT_EQ(moved.regionIndex, 3);
}

TEST(AnnotationMath, RotateAndSegmentDistance) {
  expectNear(Annotation::rotate({10, 0}, {0, 0}, M_PI / 2), {0, 10}, "quarter turn goes down");
  // Both segment ends coincide, so the result is the plain distance to that point, with no
  // division by the zero length.
  EXPECT_DOUBLE_EQ(Annotation::distance({3, 4}, {0, 0}, {0, 0}), 5);
  EXPECT_DOUBLE_EQ(Annotation::distance({5, 3}, {0, 0}, {10, 0}), 3);
  // The nearest spot on the endless line would be (-3, 0), 4 away. It lies before the segment, so
  // the distance is taken to the end at (0, 0), which is 5.
  EXPECT_DOUBLE_EQ(Annotation::distance({-3, 4}, {0, 0}, {10, 0}), 5);
}
