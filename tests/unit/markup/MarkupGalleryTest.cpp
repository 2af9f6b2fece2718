// Writes build/artifacts/markup-gallery.png: every kind of shape, plain and selected, at scale 1
// and 2, for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QLinearGradient>

#include <cmath>

#include "RenderProbe.h"
#include "TestEnvironment.h"
#include "core/Annotation.h"
#include "core/AnnotationRenderer.h"
#include "core/MarkupColors.h"

using namespace vm;
using Kind = Annotation::Kind;

namespace {

constexpr double kCell = 170;  // points per gallery cell

// Draws a small landscape whose sky, sun and hill are off centre, so that a turned or flipped
// image can be told from an upright one by eye.
QImage samplePicture() {
  QImage picture(120, 80, QImage::Format_ARGB32);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 80);
  sky.setColorAt(0, QColor("#60A5FA"));
  sky.setColorAt(1, QColor("#DBEAFE"));
  // Covers the whole picture first, because a new QImage starts with undefined pixels.
  p.fillRect(picture.rect(), sky);
  p.setBrush(QColor("#FBBF24"));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(95, 20), 10, 10);
  p.setBrush(QColor("#10B981"));
  const QPointF hill[3] = {{0, 80}, {45, 35}, {100, 80}};
  p.drawPolygon(hill, 3);
  return picture;
}

// Builds one row in points, with its upper edge at top. Column 4 holds two text shapes one above
// the other, so the row has nine shapes in eight columns.
std::vector<Annotation> galleryRow(double top) {
  const auto& presets = MarkupColors::presets();
  // Start and end are relative to the cell: column 2 with top 170 puts {20, 50} at (360, 220). The
  // color argument is an index into the presets.
  auto make = [&](Kind kind, int column, QPointF start, QPointF end, int color, QString label) {
    QPointF origin(column * kCell, top);
    return Annotation(QUuid::createUuid(), kind, origin + start, origin + end, presets[color], 6,
                      "", label, QImage(), 0, Annotation::Role::human, false);
  };
  std::vector<Annotation> row;
  row.push_back(make(Kind::arrow, 0, {20, 130}, {140, 50}, 0, "arrow"));
  row.push_back(make(Kind::box, 1, {20, 50}, {150, 140}, 2, "box"));
  row.push_back(make(Kind::ellipse, 2, {20, 50}, {150, 140}, 3, "ellipse"));
  row.push_back(make(Kind::highlight, 3, {20, 50}, {150, 140}, 1, "highlight"));
  // Text shapes start and end at the same point. Presets 4 and 5 are white and black, so the two
  // shapes show both extremes.
  Annotation text = make(Kind::text, 4, {20, 60}, {20, 60}, 4, "");
  text.text = "Look here\nsecond line";
  row.push_back(text);
  Annotation dark = make(Kind::text, 4, {20, 120}, {20, 120}, 5, "");
  dark.text = "On black";
  row.push_back(dark);
  Annotation picture = make(Kind::image, 5, {20, 50}, {150, 140}, 2, "image");
  picture.image = samplePicture();
  row.push_back(picture);
  Annotation turned = make(Kind::image, 6, {30, 60}, {140, 130}, 0, "turned");
  turned.image = samplePicture();
  turned.rotation = M_PI / 8;
  row.push_back(turned);
  // Keeps the null image that make passes in, to show what an image shape without a picture looks
  // like.
  row.push_back(make(Kind::image, 7, {20, 50}, {150, 140}, 0, "placeholder"));
  return row;
}

}  // namespace

TEST(MarkupGallery, WritesEveryKindPlainAndSelectedAtScale1And2) {
  const int columns = 8;
  const double rowHeight = 170;
  // Two bands (scale 1, scale 2), each with a plain row and a selected row.
  const QSizeF band(columns * kCell, 2 * rowHeight);
  // Wide enough for the scale 2 band, 2 * 1360 = 2720 pixels. The height adds one band at scale 1
  // and one at scale 2, 340 + 680 = 1020.
  QImage gallery(int(band.width() * 2), int(band.height() * 3), QImage::Format_ARGB32);
  QPainter painter(&gallery);
  QLinearGradient backdrop(0, 0, gallery.width(), gallery.height());
  backdrop.setColorAt(0, QColor("#1F2937"));
  backdrop.setColorAt(0.5, QColor("#E5E7EB"));
  backdrop.setColorAt(1, QColor("#374151"));
  painter.fillRect(gallery.rect(), backdrop);

  for (int scale : {1, 2}) {
    const double bandTop = scale == 1 ? 0 : band.height();  // in pixels
    for (bool selected : {false, true}) {
      std::vector<Annotation> row = galleryRow(selected ? rowHeight : 0);
      // bandTop is already in pixels, so it is added after scaling. At scale 2 the selected row
      // starts at 340 + 170 * 2 = 680.
      auto map = [scale, bandTop](const QPointF& p) {
        return QPointF(p.x() * scale, bandTop + p.y() * scale);
      };
      for (const Annotation& a : row) {
        AnnotationRenderer::draw(painter, a, map, scale);
        if (selected) AnnotationRenderer::drawSelectionHandles(painter, a, map, scale);
      }
    }
  }
  painter.end();
  const QString path = QDir(glimmerpad_test::artifactsDir()).filePath("markup-gallery.png");
  ASSERT_TRUE(gallery.save(path));
  // Reads the file back, so a save that reports success but leaves an undecodable image still
  // fails.
  EXPECT_FALSE(QImage(path).isNull());
}
