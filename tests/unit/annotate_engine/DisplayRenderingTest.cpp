// The annotated display image: where badge, border, fill and label plate land at scale 2, the
// spotlight blur outside the regions, and a failed blur that must not pass for a blurred image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "SubmitFixture.h"
#include "annotate/DisplayRendering.h"
#include "core/MarkerPalette.h"

namespace engine_test {
namespace {

QImage solid(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Stripes one pixel wide: blurring turns them into their average grey.
QImage stripes(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
  return image;
}

Marker region(int index, QRectF rect, QString label) {
  Marker m;
  m.id = QUuid::createUuid();
  m.index = index;
  m.rect = rect;
  m.label = label;
  m.color = MarkerPalette::border()[size_t(index - 1) % 8];
  return m;
}

bool near(QColor a, QColor b, int tolerance = 12) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage render(const QImage& capture, QRectF bounds, const std::vector<Marker>& markers,
              DisplayRendering::Options options = {}) {
  const auto result = DisplayRendering::renderAnnotationsOnDisplay(
      capture, bounds, markers, {}, capture.width() / bounds.width(),
      capture.height() / bounds.height(), options);
  EXPECT_FALSE(result.failure);
  return result.image;
}

TEST(DisplayRenderingTest, RegionLooksTheSameAtScaleTwoWithTheBadgeTopLeftAndThePlateBelow) {
  // Display at a negative origin: the region's image position is relative to it.
  const QRectF bounds(-400, -100, 400, 300);
  const Marker m = region(1, {-300, -50, 100, 60}, "Label");
  const QImage out = render(solid({800, 600}, Qt::black), bounds, {m});
  ASSERT_EQ(out.size(), QSize(800, 600));
  const QColor colour = m.color.toQColor();
  // Region (100, 50, 100, 60) points is (200, 100, 200, 120) pixels.
  EXPECT_TRUE(near(out.pixelColor(300, 100), colour)) << "top border";
  EXPECT_TRUE(near(out.pixelColor(300, 219), colour)) << "bottom border";
  EXPECT_TRUE(near(out.pixelColor(200 - 20, 100), colour)) << "badge left of the corner";
  EXPECT_TRUE(near(out.pixelColor(200, 100 + 20), colour)) << "badge below the corner";
  // Tinted inside, untouched outside.
  const QColor inside = out.pixelColor(300, 160);
  EXPECT_GT(inside.blue(), 5);
  EXPECT_LT(inside.blue(), 40);
  EXPECT_EQ(out.pixelColor(700, 500), QColor(Qt::black));
  // The label plate lies below the region's bottom edge (6 points = 12 pixels lower).
  const QColor plate = MarkerPalette::labelFill().toQColor();
  EXPECT_TRUE(near(out.pixelColor(202 + 4, 232 + 30), QColor(plate.red() * 0.9, plate.green() * 0.9, plate.blue() * 0.9), 8));
  EXPECT_TRUE(near(out.pixelColor(300, 80), Qt::black)) << "nothing above the region but the badge";
}

TEST(DisplayRenderingTest, SpotlightBlursOnlyOutsideTheRegionsAndDropsTheTint) {
  const QRectF bounds(0, 0, 200, 100);
  const Marker m = region(1, {100, 20, 60, 60}, "");
  const QImage out = render(stripes({200, 100}), bounds, {m}, {true, 18.0, {}});
  // Outside: grey. Inside (away from border and badge): the sharp stripes, no tint.
  EXPECT_TRUE(near(out.pixelColor(40, 50), QColor(128, 128, 128), 20));
  EXPECT_EQ(out.pixelColor(140, 60), QColor(Qt::black));
  EXPECT_EQ(out.pixelColor(141, 60), QColor(Qt::white));
  // No region: everything is blurred.
  const QImage all = render(stripes({200, 100}), bounds, {}, {true, 18.0, {}});
  EXPECT_TRUE(near(all.pixelColor(141, 60), QColor(128, 128, 128), 20));
}

TEST(DisplayRenderingTest, FailedBlurGivesNoImage) {
  DisplayRendering::Options options{true, 18.0, [](const QImage& image, const auto&, double) {
                                      return image;
                                    }};
  const auto result = DisplayRendering::renderAnnotationsOnDisplay(
      stripes({20, 10}), {0, 0, 20, 10}, {}, {}, 1, 1, options);
  EXPECT_EQ(result.failure, DisplayRendering::Failure::blurFailed);
  EXPECT_TRUE(result.image.isNull());
}

using SpotlightSubmitTest = SubmitFixture;

TEST_F(SpotlightSubmitTest, FailedBlurLeavesTheDisplayImageOutAndSaysSo) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.setSpotlightMode(true);
  manager.submitter().setSpotlightBlur([](const QImage& image, const auto&, double) { return image; });
  manager.addMarker({10, 10, 30, 30}, QString());
  const auto result = runSubmit();
  ASSERT_TRUE(result);
  EXPECT_EQ(sessionFiles(*result), QStringList({"SESSION.md", "region-1.png"}));
  EXPECT_TRUE(log.contains("glimmerpad: spotlight blur failed; display-annotated.png left out"));
  EXPECT_TRUE(result->captures[0].image.isNull());
  // The crop shows only the region, which spotlight keeps sharp anyway.
  EXPECT_EQ(result->cropPixels.at(1), (CropPixels{30, 30}));
}

}  // namespace
}  // namespace engine_test
