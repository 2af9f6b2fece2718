// The one region painter, in the three styles that use it: what each draws where.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "core/MarkupFonts.h"
#include "core/RegionPainter.h"

using namespace vm;

namespace {

const QColor kRed(255, 59, 48);
const QRectF kRect(60, 60, 120, 80);
const QColor kGround(128, 128, 128);  // neither the light nor the dark plates' colour

QImage paint(const RegionStyle& style, const QString& label, double unit, bool spotlight) {
  QImage canvas(int(400 * unit), int(300 * unit), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(kGround);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF rect(kRect.topLeft() * unit, kRect.size() * unit);
  RegionPainter::paint(painter, {rect, kRed, 3, label}, style, unit, spotlight);
  return canvas;
}

bool near(QColor a, QColor b, int tolerance = 12) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST(RegionPainter, EachStyleDrawsItsPartsWhereTheyBelong) {
  MarkupFonts::ensureLoaded();
  struct Case {
    const char* name;
    const RegionStyle& style;
    QString label;
    bool spotlight;
    QPointF badgeCentre;   // in points
    bool tinted;           // the inside is tinted with the region colour
    bool tagBelow;         // something is drawn under the region's bottom-left corner
  } cases[] = {
      {"overlay", RegionStyle::overlay(), "Save", false, kRect.topLeft(), true, true},
      {"overlay without a label has no plate", RegionStyle::overlay(), "", false, kRect.topLeft(), true, false},
      {"overlay in spotlight is not tinted", RegionStyle::overlay(), "Save", true, kRect.topLeft(), false, true},
      {"display image", RegionStyle::displayImage(), "Save", false, kRect.topLeft(), true, true},
      {"agent capture: badge inside the corner", RegionStyle::agentCapture(), "Save", false,
       kRect.topLeft() + QPointF(28.0 / 6, 28.0 / 6), true, true},
      {"agent capture tags even without a label", RegionStyle::agentCapture(), "", false,
       kRect.topLeft() + QPointF(28.0 / 6, 28.0 / 6), true, true},
  };
  for (double unit : {1.0, 2.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at unit " + std::to_string(unit));
      const QImage image = paint(c.style, c.label, unit, c.spotlight);
      // The badge is the region colour around its number, a little off its centre.
      const QPointF badge = c.badgeCentre * unit + QPointF(-7, 0) * unit;
      EXPECT_TRUE(near(image.pixelColor(badge.toPoint()), kRed)) << image.pixelColor(badge.toPoint()).name().toStdString();
      const QColor inside = image.pixelColor((kRect.center() * unit).toPoint());
      EXPECT_EQ(inside != kGround, c.tinted) << inside.name().toStdString();
      // The outline is the region colour (or close to it) on the left edge's middle.
      const QColor edge = image.pixelColor((QPointF(kRect.left(), kRect.center().y()) * unit).toPoint());
      EXPECT_TRUE(near(edge, kRed, 60)) << edge.name().toStdString();
      bool below = false;
      for (int y = int((kRect.bottom() + 3) * unit); y < int((kRect.bottom() + 20) * unit) && !below; ++y)
        below = image.pixelColor(int((kRect.left() + 20) * unit), y) != kGround;
      EXPECT_EQ(below, c.tagBelow);
    }
  }
}
