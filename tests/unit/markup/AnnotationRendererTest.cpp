/*
 * Paints annotations into small images and checks single pixels, which pins down where arrows,
 * boxes, tags, text plates, pictures and selection handles land. Tests build an annotation with
 * shape(), adjust its fields, paint it through renderShape or render, and then read coverage with
 * alphaAt or colour with colorAt. Whole images are compared where nothing may be drawn or two runs
 * must agree. Size and bounds functions are called directly, without painting. Expected positions
 * follow from pixel centres: pixel 109 is sampled at 109.5.
 */
#include <gtest/gtest.h>

#include <QtConcurrent>

#include <cmath>

#include "RenderProbe.h"
#include "core/Annotation.h"
#include "core/AnnotationRenderer.h"
#include "core/MarkupColors.h"
#include "core/MarkupFonts.h"

using namespace vm;
using namespace markup_test;
using Kind = Annotation::Kind;

namespace {

// Tests pick presets by index: 0 for red, 2 for blue and, further down, 4 for white, so reordering
// the presets breaks them. Returning a reference requires presets() to refer to a list that
// outlives the call.
const Color& red() { return MarkupColors::presets()[0]; }
const Color& blue() { return MarkupColors::presets()[2]; }

// Tests assign label, text, image, rotation or removed on the returned object when they need them.
// Start and end may be given in any corner order.
Annotation shape(Kind kind, QPointF start, QPointF end, double strokeWidth = 3,
                 const Color& color = MarkupColors::defaultColor()) {
  return Annotation(QUuid::createUuid(), kind, start, end, color, strokeWidth, "", "", QImage(), 0,
                    Annotation::Role::human, false);
}

// Alpha limits out of 255 for opaque strokes: above 160 a pixel counts as painted, below 24 as
// empty. The wide gap between them keeps antialiased edge pixels from passing as either, so sample
// points must stay away from edges.
constexpr int kCovered = 160;
constexpr int kClear = 24;

}  // namespace

// A horizontal arrow to (120, 50): the head reaches about 0.9 of its length back from the tip,
// wider than the shaft. Rows 3.5 points off the line show the head but never the shaft.
TEST(AnnotationRendererArrow, HeadIs12LongAtScale1) {
  // Pixel 109 has its centre at 109.5, which is 10.5 back from the tip at 120 and just inside the
  // base at 120 - 10.8 = 109.2. Pixel 108 is 11.5 back and outside. Rows 53 and 46 have centres
  // 3.5 from the line, while the shaft reaches only 1.5.
  QImage image = renderShape(shape(Kind::arrow, {20, 50}, {120, 50}, 3));
  EXPECT_GT(alphaAt(image, 109, 53), kCovered) << "head 10.5 back from the tip";
  EXPECT_GT(alphaAt(image, 109, 46), kCovered) << "and above the line";
  EXPECT_LT(alphaAt(image, 108, 53), kClear) << "past the head's base (10.8)";
  EXPECT_GT(alphaAt(image, 60, 50), kCovered) << "shaft";
  EXPECT_LT(alphaAt(image, 60, 53), kClear) << "shaft is 3 wide";
  EXPECT_LT(alphaAt(image, 121, 50), kClear) << "nothing past the tip";
}

TEST(AnnotationRendererArrow, HeadIs21LongAtScale2) {
  // Mapped to (40, 100) -> (240, 100); line width 6, head 21, base 18.9 back from the tip.
  QImage image = renderShape(shape(Kind::arrow, {20, 50}, {120, 50}, 3), 2);
  // The base is at 240 - 18.9 = 221.1, so pixel 221 is almost wholly inside the head and pixel 220
  // is outside. The head grows from 12 to 21 when the scale doubles, not to 24.
  EXPECT_GT(alphaAt(image, 221, 106), kCovered) << "head 18.5 back from the tip";
  EXPECT_LT(alphaAt(image, 220, 106), kClear) << "past the head's base";
  // A shaft 6 wide around y = 100 covers 97 to 103, so row 102 is its last full row.
  EXPECT_GT(alphaAt(image, 150, 102), kCovered) << "shaft is 6 wide";
  EXPECT_LT(alphaAt(image, 150, 104), kClear);
}

TEST(AnnotationRendererArrow, ThinStrokeIsAtLeastOneWideAndZeroLengthPointsRight) {
  QImage thin = renderShape(shape(Kind::arrow, {20, 50}, {120, 50}, 0.2));
  // A one-wide line on the boundary between rows 49 and 50 half-covers both rows.
  EXPECT_GT(alphaAt(thin, 60, 49) + alphaAt(thin, 60, 50), 200);

  // Equal start and end give no direction, so the arrow is treated as pointing right and its head
  // lies to the left of the point.
  QImage dot = renderShape(shape(Kind::arrow, {100, 100}, {100, 100}, 3));
  EXPECT_GT(alphaAt(dot, 95, 100), kCovered) << "head lies toward smaller x of the tip";
  EXPECT_LT(alphaAt(dot, 104, 100), kClear);
}

TEST(AnnotationRendererShapes, HighlightIsFilledBoxAndEllipseAreNot) {
  QImage highlight = renderShape(shape(Kind::highlight, {20, 20}, {120, 80}));
  // The corners are given in reverse, so the box also shows that drawing accepts any corner order.
  QImage box = renderShape(shape(Kind::box, {120, 80}, {20, 20}));
  QImage ellipse = renderShape(shape(Kind::ellipse, {20, 20}, {120, 80}));
  // 0.35 * 255 = 89.25, which rounds to 89. The checks allow 2 either way for rounding in the
  // blending.
  const int fill = qRound(0.35 * 255);
  EXPECT_NEAR(alphaAt(highlight, 70, 50), fill, 2);
  // An outline along x = 20 would raise this pixel above the plain fill.
  EXPECT_NEAR(alphaAt(highlight, 20, 50), fill, 2) << "no outline";
  EXPECT_LT(alphaAt(highlight, 19, 50), kClear);
  EXPECT_EQ(alphaAt(box, 70, 50), 0);
  // The stroke is centred on the edge: 3 wide at x = 20 covers 18.5 to 21.5, so pixel 20 is fully
  // painted.
  EXPECT_GT(alphaAt(box, 20, 50), kCovered);
  EXPECT_GT(alphaAt(box, 70, 20), kCovered);
  EXPECT_EQ(alphaAt(ellipse, 70, 50), 0);
  EXPECT_GT(alphaAt(ellipse, 20, 50), kCovered);
  EXPECT_LT(alphaAt(ellipse, 22, 22), kClear) << "an oval leaves the corners empty";
  EXPECT_TRUE(sameColor(colorAt(box, 20, 50), QColor("#ef4444")));
}

TEST(AnnotationRendererShapes, LabelTagSitsAboveTheTopLeftCorner) {
  // The top-left corner (50, 60) is the end point here, so a tag placed at the start point would
  // fail the checks.
  Annotation box = shape(Kind::box, {150, 120}, {50, 60}, 3, blue());
  box.label = "Tag";
  QImage image = renderShape(box);
  // The tag spans from the corner's x, its bottom edge 4 above the corner.
  EXPECT_GT(alphaAt(image, 52, 50), kCovered);
  EXPECT_TRUE(sameColor(colorAt(image, 52, 50), blue().toQColor()));
  // The tag ends at 60 - 4 = 56 and the box's stroke begins at 58.5, which leaves row 57 empty.
  EXPECT_LT(alphaAt(image, 52, 57), kClear) << "gap between tag and corner";
  EXPECT_LT(alphaAt(image, 55, 70), kClear) << "nothing below the corner inside the box";
  EXPECT_LT(alphaAt(image, 48, 50), kClear) << "left edges aligned";

  Annotation withoutLabel = shape(Kind::box, {150, 120}, {50, 60}, 3, blue());
  // The same pixel without a label is clear, so the coverage measured above came from the tag.
  EXPECT_LT(alphaAt(renderShape(withoutLabel), 52, 50), kClear);
  Annotation text = shape(Kind::text, {50, 60}, {50, 60}, 3, blue());
  text.text = "Hi";
  text.label = "Tag";
  // The text's own plate starts 5 above the start point, at y = 55, so only a tag could paint row
  // 50.
  EXPECT_LT(alphaAt(renderShape(text), 52, 50), kClear) << "text shapes get no tag";
}

TEST(AnnotationRendererShapes, LabelTagOfAnArrowUsesItsSpannedCorner) {
  // The points span a rectangle with its top-left corner at (50, 80), so the tag's bottom edge is
  // at 76 and row 70 lies within it.
  Annotation arrow = shape(Kind::arrow, {150, 120}, {50, 80}, 3, blue());
  arrow.label = "A";
  QImage image = renderShape(arrow);
  EXPECT_GT(alphaAt(image, 52, 70), kCovered);
}

TEST(AnnotationRendererText, PlateAndTextHangBelowTheStart) {
  // The end point is set far from the start to show that it has no influence on where text is
  // drawn.
  Annotation text = shape(Kind::text, {50, 60}, {0, 0}, 3, red());
  text.text = "Hello";
  QImage image = renderShape(text);
  QSizeF size = AnnotationRenderer::textSize(text, 1);
  // Plate: 5 around the text, the text's top-left at the start point.
  EXPECT_GT(alphaAt(image, 47, 70), kCovered);
  EXPECT_LT(alphaAt(image, 47, 50), kClear) << "nothing above the plate";
  // The plate ends 5 below the text, so 7 below is just past it.
  EXPECT_LT(alphaAt(image, 47, int(60 + size.height() + 7)), kClear) << "nothing below it";
  // White glyph pixels lie between the start and the text's bottom, none in the plate's top pad.
  auto whiteRows = [&](int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 50; x < 50 + int(size.width()); ++x)
        if (colorAt(image, x, y).lightness() > 200) ++count;
    return count;
  };
  EXPECT_GT(whiteRows(60, int(60 + size.height())), 20);
  // Rows 55 to 58 are the padding between the plate's upper edge and the text.
  EXPECT_EQ(whiteRows(55, 59), 0);
}

TEST(AnnotationRendererText, DarkTextOnLightPlates) {
  Annotation text = shape(Kind::text, {20, 20}, {0, 0}, 3, MarkupColors::presets()[4]);  // white
  text.text = "MMMM";
  QImage image = renderShape(text);
  int dark = 0;
  // The sampled block starts at the text's top-left, so the dark pixels it finds belong to letters
  // on the white plate.
  for (int y = 20; y < 38; ++y)
    for (int x = 20; x < 60; ++x)
      if (colorAt(image, x, y).lightness() < 60) ++dark;
  EXPECT_GT(dark, 20);
}

TEST(AnnotationRendererText, EmptyTextDrawsNothingAndMeasures80By20) {
  Annotation text = shape(Kind::text, {50, 60}, {0, 0});
  QImage image = renderShape(text);
  // QImage equality needs equal sizes, so this also relies on renderShape using a 300 x 300 canvas
  // by default.
  EXPECT_EQ(image, render({300, 300}, [](QPainter&) {}));
  EXPECT_EQ(AnnotationRenderer::textSize(text, 1), QSizeF(80, 20));
  // The placeholder size for empty text is multiplied by the scale like real text.
  EXPECT_EQ(AnnotationRenderer::textSize(text, 2), QSizeF(160, 40));
}

TEST(AnnotationRendererText, SizeComesFromDejaVuSansBoldInPixels) {
  // Checked first because another font would make the measurements below meaningless.
  EXPECT_EQ(MarkupFonts::family(), "DejaVu Sans");
  Annotation text = shape(Kind::text, {0, 0}, {0, 0});
  text.text = "Hello";
  QSizeF one = AnnotationRenderer::textSize(text, 1);
  QSizeF two = AnnotationRenderer::textSize(text, 2);
  // DejaVu Sans: line height 1.164 em; "Hello" in bold is about 2.9 em wide.
  EXPECT_NEAR(one.height(), 15 * 1.164, 0.6);
  EXPECT_NEAR(one.width(), 44, 4);
  EXPECT_NEAR(two.width(), 2 * one.width(), 0.5);
  // Fractional sizes round to whole pixels, the font engine's unit: 22.5 measures as 23.
  EXPECT_EQ(AnnotationRenderer::textSize(text, 1.5), MarkupFonts::textSize("Hello", 23, QFont::Bold));
  text.text = "Hello\nHello";
  EXPECT_NEAR(AnnotationRenderer::textSize(text, 1).height(), 2 * one.height(), 1.0);
}

TEST(AnnotationRendererImage, PlaceholderIsDashedAndTinyFramesDrawNothing) {
  QImage image = renderShape(shape(Kind::image, {50, 50}, {150, 150}, 3, blue()));
  // 0.12 * 255 = 30.6, which rounds to 31.
  EXPECT_NEAR(alphaAt(image, 100, 100), qRound(0.12 * 255), 2) << "faint fill";
  // Dashes of 6 on, 4 off from the top-left corner, rightwards along the top edge.
  EXPECT_GT(alphaAt(image, 52, 49), 120) << "first dash";
  EXPECT_LT(alphaAt(image, 57, 49), kClear) << "first gap";
  EXPECT_LT(alphaAt(image, 58, 49), kClear) << "first gap";
  EXPECT_GT(alphaAt(image, 62, 49), 120) << "second dash";

  // This frame is 100 high but only 1 wide; being too small in one direction is enough to draw
  // nothing.
  EXPECT_EQ(renderShape(shape(Kind::image, {50, 50}, {51, 150})),
            render({300, 300}, [](QPainter&) {}));
}

TEST(AnnotationRendererImage, AspectFitsAndTurnsClockwise) {
  // Upper half red, lower half green.
  QImage picture(20, 20, QImage::Format_ARGB32);
  picture.fill(Qt::green);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) picture.setPixel(x, y, qRgb(255, 0, 0));
  Annotation a = shape(Kind::image, {50, 50}, {150, 150});
  a.image = picture;
  QImage upright = renderShape(a);
  // The picture is enlarged five times, so its red half fills y from 50 to 100 and the green half
  // from 100 to 150.
  EXPECT_EQ(colorAt(upright, 100, 60), QColor(Qt::red));
  EXPECT_EQ(colorAt(upright, 100, 140), QColor(Qt::green));

  a.rotation = M_PI / 2;  // a quarter turn clockwise: the top goes to the right
  QImage turned = renderShape(a);
  EXPECT_EQ(colorAt(turned, 140, 100), QColor(Qt::red));
  EXPECT_EQ(colorAt(turned, 60, 100), QColor(Qt::green));

  // A 100 x 50 picture in a 100 x 100 frame is drawn 100 x 50, centred vertically.
  QImage wide(100, 50, QImage::Format_ARGB32);
  wide.fill(Qt::red);
  a.image = wide;
  // The quarter turn from the previous step is still set and would swap width and height in the
  // checks below.
  a.rotation = 0;
  QImage fitted = renderShape(a);
  EXPECT_EQ(alphaAt(fitted, 100, 70), 0);
  // Fitted at 50 high in the frame from 50 to 150, the picture covers y from 75 to 125. Rows 76
  // and 124 are inside, 70 and 126 outside.
  EXPECT_EQ(alphaAt(fitted, 100, 76), 255);
  EXPECT_EQ(alphaAt(fitted, 100, 124), 255);
  EXPECT_EQ(alphaAt(fitted, 100, 126), 0);
}

TEST(AnnotationRendererImage, SizeInPointsIsPixelsOverDevicePixelRatio) {
  // The pixels are never filled because only the size and ratio are read.
  QImage hiDpi(200, 100, QImage::Format_ARGB32);
  hiDpi.setDevicePixelRatio(2);
  EXPECT_EQ(AnnotationRenderer::imageSizeInPoints(hiDpi), QSizeF(100, 50));
}

TEST(AnnotationRendererGeometry, AspectFit) {
  EXPECT_EQ(AnnotationRenderer::aspectFit({100, 50}, QRectF(0, 0, 100, 100)), QRectF(0, 25, 100, 50));
  // The smaller of 100 / 10 and 100 / 40 is 2.5, which gives 25 x 100; the 75 left over is split
  // into 37.5 on either side.
  EXPECT_EQ(AnnotationRenderer::aspectFit({10, 40}, QRectF(0, 0, 100, 100)), QRectF(37.5, 0, 25, 100));
  // A picture or frame with a zero side has no usable ratio, so the frame comes back unchanged.
  EXPECT_EQ(AnnotationRenderer::aspectFit({0, 50}, QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
  EXPECT_EQ(AnnotationRenderer::aspectFit({10, 10}, QRectF(1, 2, 0, 4)), QRectF(1, 2, 0, 4));
}

TEST(AnnotationRendererGeometry, StrokesBoundsLeavesRemovedShapesOut) {
  EXPECT_FALSE(AnnotationRenderer::strokesBounds({}).has_value());
  Annotation kept = shape(Kind::box, {0, 0}, {10, 10});
  Annotation removed = shape(Kind::box, {100, 100}, {200, 200});
  removed.removed = true;
  EXPECT_FALSE(AnnotationRenderer::strokesBounds({removed}).has_value());
  // Both orders are tried so that a removed shape cannot slip in as the starting rectangle. The
  // bounds come from the points alone; the stroke width of 3 adds nothing.
  EXPECT_EQ(AnnotationRenderer::strokesBounds({kept, removed}), QRectF(0, 0, 10, 10));
  EXPECT_EQ(AnnotationRenderer::strokesBounds({removed, kept}), QRectF(0, 0, 10, 10));
  // A text shape adds only the point its start and end span, even when that is zero-sized.
  Annotation text = shape(Kind::text, {50, 40}, {50, 40});
  text.text = "wide text";
  // QRectF::united ignores a null rectangle, so a plain union would lose the zero-sized one at
  // (50, 40) and leave 10 x 10.
  EXPECT_EQ(AnnotationRenderer::strokesBounds({kept, text}), QRectF(0, 0, 50, 40));
}

TEST(AnnotationRendererHandles, DotsPerKind) {
  // Looks for dots where the annotation's own handles() says they are, which ties the drawing to
  // the positions used for picking. The image is returned too, for checks beyond the dots.
  auto countDots = [](const Annotation& a) {
    QImage image = render({400, 400}, [&](QPainter& p) {
      AnnotationRenderer::drawSelectionHandles(p, a, scaledBy(1), 1);
    });
    // A dot's centre is white, ringed in blue.
    int dots = 0;
    for (const auto& h : a.handles()) {
      QColor c = colorAt(image, int(h.point.x()), int(h.point.y()));
      if (c == QColor(Qt::white) && alphaAt(image, int(h.point.x()), int(h.point.y())) == 255) ++dots;
    }
    return std::make_pair(dots, image);
  };
  Annotation textShape = shape(Kind::text, {100, 100}, {100, 100});
  textShape.text = "x";
  EXPECT_EQ(countDots(shape(Kind::arrow, {100, 100}, {200, 150})).first, 2);
  EXPECT_EQ(countDots(shape(Kind::box, {100, 100}, {200, 150})).first, 4);
  auto [imageDots, imageHandles] = countDots(shape(Kind::image, {100, 100}, {200, 150}));
  // Four corners plus the rotate handle, which sits 30 above the middle of the top edge at (150,
  // 70). The pixel at y = 85 below is therefore halfway along the connecting line.
  EXPECT_EQ(imageDots, 5);
  // The line from the top edge's middle up to the rotate handle, in blue.
  QColor line = colorAt(imageHandles, 150, 85);
  EXPECT_GT(line.blue(), 200);
  EXPECT_LT(line.red(), 60);
  auto [textDots, textImage] = countDots(textShape);
  EXPECT_EQ(textDots, 0);
  // Text gets no decoration at all, so the image must stay blank.
  EXPECT_EQ(textImage, render({400, 400}, [](QPainter&) {}));

  // Ring: radius 4.5 plus 1 outward, 1.5 wide, blue.
  QImage dot = render({40, 40}, [](QPainter& p) { AnnotationRenderer::drawHandleDots(p, {{20, 20}}, 1); });
  // The ring runs at radius 5.5 and covers 4.75 to 6.25. Pixel 25 has its centre 5.5 to the right,
  // in the middle of the ring; pixel 28 is 8.5 away and outside.
  EXPECT_GT(colorAt(dot, 25, 20).blue(), 200);
  EXPECT_LT(colorAt(dot, 25, 20).red(), 80);
  EXPECT_EQ(alphaAt(dot, 28, 20), 0);
}

TEST(AnnotationRendererPainter, LeavesThePainterStateAlone) {
  QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.translate(3, 4);
  painter.setPen(QPen(Qt::green, 7));
  // A turned, labelled image without a picture is chosen because its rotation, dashed frame and
  // tag all tempt the renderer to change the transform and pen.
  Annotation a = shape(Kind::image, {0, 0}, {40, 40});
  a.rotation = 1;
  a.label = "L";
  AnnotationRenderer::draw(painter, a, scaledBy(1), 1);
  AnnotationRenderer::drawSelectionHandles(painter, a, scaledBy(1), 1);
  EXPECT_EQ(painter.transform(), QTransform::fromTranslate(3, 4));
  EXPECT_EQ(painter.pen().width(), 7);
  EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
}


TEST(AnnotationRendererPainter, DrawsTheSamePixelsOnAWorkerThread) {
  Annotation text = shape(Kind::text, {20, 30}, {0, 0}, 3, blue());
  text.text = "Baked off the main thread";
  Annotation arrow = shape(Kind::arrow, {20, 100}, {200, 60}, 6, red());
  arrow.label = "here";
  // Captures the annotations by reference, which is fine because result() waits for the worker
  // before they go out of scope. Plain text and a label tag are both painted, so fonts are used on
  // both threads.
  auto paint = [&] {
    return render({300, 160}, [&](QPainter& p) {
      AnnotationRenderer::draw(p, text, scaledBy(1), 1);
      AnnotationRenderer::draw(p, arrow, scaledBy(1), 1);
    });
  };
  QImage onMain = paint();
  QImage onWorker = QtConcurrent::run(paint).result();
  EXPECT_EQ(onMain, onWorker);
}
