// A capture cuts a window wherever the person or the agent drew the rectangle: through a line of
// code, its cursor, a gutter or a scroll bar, at any of its four sides, or down to a single row or
// column. Every step of preparing it for the recognizer keeps to the picture's own pixels (the
// sanitizer build stops at any read outside it) and every block it gives shows a part of it.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>

#include "screentext/ScreenTextPreparation.h"

using vm::ScreenTextPreparation;

namespace {

// An editor drawn without toolkit widgets: a gutter of line numbers on a ground of its own, code
// in a fixed-pitch font with a block cursor and a caret, a selected word, a scroll bar at the right.
QImage editorWindow(bool dark) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  const QColor ground = dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xff, 0xff, 0xff);
  const QColor ink = dark ? QColor(0xd4, 0xd4, 0xd4) : QColor(0x20, 0x20, 0x20);
  QImage image(360, 120, QImage::Format_RGB32);
  image.fill(ground);
  QPainter p(&image);
  p.fillRect(QRect(0, 0, 30, 120), dark ? QColor(0x2a, 0x2a, 0x2a) : QColor(0xee, 0xee, 0xee));
  p.fillRect(QRect(346, 0, 14, 120), QColor(0xc0, 0xc0, 0xc0));
  p.fillRect(QRect(348, 10, 10, 40), QColor(0x80, 0x80, 0x80));
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(14);
  p.setFont(font);
  const QStringList code = {"#include <stdio.h>", "int main(void) {", "  printf(\"%d\\n\", 42);", "  return 0;", "}",
                            "/* end */"};
  for (int i = 0; i < code.size(); ++i) {
    const int baseline = 15 + 19 * i;
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawText(QPoint(6, baseline), QString::number(i + 1));
    if (i == 1) p.fillRect(QRect(36, baseline - 12, 26, 16), dark ? QColor(0x26, 0x4f, 0x78) : QColor(0xad, 0xd6, 0xff));
    p.setPen(ink);
    p.drawText(QPoint(36, baseline), code[i]);
  }
  // A block cursor after the last line's text and a caret touching the third line's end.
  p.fillRect(QRect(36 + 9 * 8 + 2, 15 + 19 * 5 - 12, 8, 16), ink);
  p.fillRect(QRect(36 + 9 * 20 + 1, 15 + 19 * 2 - 12, 1, 16), ink);
  p.end();
  return image;
}

struct Cut {
  const char* name;
  int top, bottom, left, right;  // rows and columns taken off each side
  bool bothThemes;
};

}  // namespace

TEST(PictureEdges, EveryCutOfAnEditorIsPreparedFromItsOwnPixels) {
  std::vector<Cut> cuts;
  // Through each row of the last line and of a middle one at the bottom (where a line's cursor and
  // its grounds were once looked for a row past the picture), and every other row or column at the
  // other sides.
  for (int rows = 1; rows <= 20; ++rows) {
    cuts.push_back({"bottom", 0, rows, 0, 0, true});
    cuts.push_back({"bottom through a middle line", 0, 120 - 44 - rows, 0, 0, true});
    if (rows % 2) {
      cuts.push_back({"top", rows, 0, 0, 0, false});
      cuts.push_back({"right", 0, 0, 0, 2 * rows, false});
      cuts.push_back({"left", 0, 0, 2 * rows, 0, false});
    }
  }
  for (const bool dark : {false, true}) {
    const QImage window = editorWindow(dark);
    for (const Cut& cut : cuts) {
      if (dark && !cut.bothThemes) continue;
      const QRect kept(QPoint(cut.left, cut.top), QPoint(window.width() - 1 - cut.right, window.height() - 1 - cut.bottom));
      const QImage picture = window.copy(kept);
      for (const auto& block : ScreenTextPreparation().prepare(picture)) {
        EXPECT_TRUE(picture.rect().contains(block.source)) << cut.name << " " << kept.height() << "x" << kept.width();
        EXPECT_FALSE(block.image.isNull()) << cut.name;
      }
    }
  }
}

TEST(PictureEdges, PicturesOfOneRowOrColumnOrNoneAreRead) {
  const QImage window = editorWindow(false);
  const struct {
    const char* name;
    QRect part;
  } cases[] = {
      {"one row through the text", QRect(0, 10, 360, 1)},
      {"one column through the gutter", QRect(8, 0, 1, 120)},
      {"two rows", QRect(0, 30, 360, 2)},
      {"a corner of three pixels", QRect(357, 117, 3, 3)},
      {"one pixel", QRect(40, 10, 1, 1)},
  };
  for (const auto& c : cases) {
    const QImage picture = window.copy(c.part);
    ASSERT_EQ(picture.size(), c.part.size()) << c.name;
    for (const auto& block : ScreenTextPreparation().prepare(picture)) {
      EXPECT_TRUE(picture.rect().contains(block.source)) << c.name;
    }
    EXPECT_TRUE(ScreenTextPreparation::locateLines(QImage(0, 0, QImage::Format_RGB32)).empty());
  }
}
