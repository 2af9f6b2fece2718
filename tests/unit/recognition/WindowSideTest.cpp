// An image cut from the top of a window holds the window's side (its border and scroll bar, joined
// into one tall narrow shape) cut short by the image's edge, not taller than the longest line could
// be. The rows of text beside it are lines of their own, not small marks of a line begun by the side.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>

#include "screentext/ScreenTextPreparation.h"

using namespace vm;

TEST(WindowSide, RowsBesideASideCutByTheImageEdgeAreLinesOfTheirOwn) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  for (int height : {80, 120}) {
    QImage image(420, height, QImage::Format_RGB32);
    image.fill(QColor(0xff, 0xff, 0xff));
    QPainter p(&image);
    // The side: a framed scroll bar, its up arrow's box tying both of its borders together.
    p.fillRect(QRect(0, 0, 14, height), QColor(0xd6, 0xd6, 0xd6));
    p.fillRect(QRect(0, 0, 1, height), QColor(0x40, 0x40, 0x40));
    p.fillRect(QRect(13, 0, 1, height), QColor(0x40, 0x40, 0x40));
    p.fillRect(QRect(0, 14, 14, 1), QColor(0x40, 0x40, 0x40));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0));
    std::vector<QRect> rows;
    for (int baseline = 16; baseline + 4 < height; baseline += 17) {
      p.drawText(QPoint(16, baseline), QStringLiteral("total 4 run.sh"));
      rows.push_back(QRect(16, baseline - 11, 110, 11));
    }
    p.end();
    const auto lines = ScreenTextPreparation::locateLines(image);
    for (const QRect& row : rows) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QRect& l) { return l.intersects(row) && l.height() < 30; }))
          << height << " px high, the row at " << row.y();
    }
  }
}
