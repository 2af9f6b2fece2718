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

// A stippled scroll bar running the picture's whole height, far from the words (a terminal's
// short lines, its scroll bar at the right, or at the left beside nothing but a first line): it
// stands beside no rows to tell it by, and must still not join the first line into one block of
// the whole picture.
TEST(WindowSide, AStripRunningThePictureHeightJoinsNoLine) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  struct Case {
    const char* name;
    bool dark, atRight;
    int rows;
  };
  for (const Case& c : {Case{"right, light, one row", false, true, 1}, Case{"right, dark, four rows", true, true, 4},
                        Case{"left, dark, one row", true, false, 1}, Case{"right, light, two rows", false, true, 2}}) {
    const int width = 340, height = 94, strip = 15;
    const QColor ground = c.dark ? QColor(0, 0, 0) : QColor(0xff, 0xff, 0xff);
    const QColor fore = c.dark ? QColor(0xff, 0xff, 0xff) : QColor(0, 0, 0);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    const int x0 = c.atRight ? width - strip : 0;
    // The strip: a border towards the words and a one-pixel checkerboard behind it.
    p.fillRect(QRect(c.atRight ? x0 : strip - 1, 0, 1, height), fore);
    for (int y = 1; y < height - 1; ++y) {
      for (int x = x0 + (c.atRight ? 3 : 1); x < x0 + strip - (c.atRight ? 1 : 3); ++x) {
        if ((x + y) % 2 == 0) image.setPixelColor(x, y, fore);
      }
    }
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(fore);
    const int left = c.atRight ? 2 : strip + 40;
    std::vector<QRect> rows;
    for (int r = 0; r < c.rows; ++r) {
      const int baseline = 11 + 15 * r;
      p.drawText(QPoint(left, baseline), r == 0 ? QStringLiteral("ada@build:~/src$ git status") : QStringLiteral("Error: not found"));
      rows.push_back(QRect(left, baseline - 9, 100, 9));
    }
    p.end();
    const auto lines = ScreenTextPreparation::locateLines(image);
    for (const QRect& row : rows) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QRect& l) { return l.intersects(row) && l.height() < 30; }))
          << c.name << ": the row at " << row.y();
    }
    for (const QRect& l : lines) {
      EXPECT_FALSE(l.intersects(QRect(x0 + 1, 0, strip - 2, height)) && l.height() >= 30) << c.name;
    }
  }
}
