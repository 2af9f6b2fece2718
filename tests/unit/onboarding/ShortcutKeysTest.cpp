// Key caps of the set-up wizard: which labels get a wide cap, the cap sizes, and rows of them.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "onboarding/Keycap.h"
#include "onboarding/ShortcutKeys.h"

namespace vm {
namespace {

// Checks key caps at three levels: the rule that picks a wide cap, the sizes and positions of caps
// in a row, and the painted pixels. Rows are read through their direct child caps, whose list
// order is expected to match the order of the keys given. Nothing is shown on a screen, so a test
// that reads positions or pixels sizes its widget first. Painting goes into a transparent image,
// where an untouched pixel keeps alpha 0.
QList<Keycap*> capsOf(const ShortcutKeys& row) {
  return row.findChildren<Keycap*>(QString(), Qt::FindDirectChildrenOnly);
}

TEST(ShortcutKeys, OneCharacterAsAPersonReadsItGetsANarrowCap) {
  struct Case {
    const char* name;
    QString label;
    bool wide;
  };
  // What counts is characters as read, not UTF-16 units: the target emoji takes two units, the
  // flag four and the accented e two, yet each gets a narrow cap. An empty label is narrow too.
  const Case cases[] = {
      {"letter", QStringLiteral("O"), false},
      {"command sign", QStringLiteral("⌘"), false},
      {"control sign", QStringLiteral("⌃"), false},
      {"emoji outside the basic plane", QStringLiteral("🎯"), false},
      {"emoji with a skin tone", QStringLiteral("👍🏽"), false},
      {"flag of two regional letters", QStringLiteral("🇩🇪"), false},
      {"letter with a combining accent", QStringLiteral("e\u0301"), false},
      {"empty label", QString(), false},
      {"two letters", QStringLiteral("F1"), true},
      {"two signs", QStringLiteral("⌘⇧"), true},
      {"word", QStringLiteral("Drag"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortcutKeys::needsWideCap(c.label), c.wide) << c.name;
  }
}

TEST(ShortcutKeys, CapsHaveTheirMinimumSizesAndLongLabelsWidenThem) {
  ShortcutKeys row({QStringLiteral("⌘"), QStringLiteral("🎯"), QStringLiteral("Drag"), QString(),
                    QStringLiteral("Space bar and more")});
  const QList<Keycap*> caps = capsOf(row);
  ASSERT_EQ(caps.size(), 5);
  // The smallest frames are 38 by 30 for a narrow cap and 62 by 30 for a wide one. The empty label
  // keeps the narrow frame instead of shrinking to nothing.
  EXPECT_EQ(caps[0]->sizeHint(), QSize(38, 30));
  EXPECT_EQ(caps[1]->sizeHint(), QSize(38, 30));
  EXPECT_EQ(caps[2]->sizeHint(), QSize(62, 30));
  EXPECT_EQ(caps[3]->sizeHint(), QSize(38, 30));
  EXPECT_FALSE(caps[3]->isWide());
  // A label longer than the minimum frame: the text's width plus 8 on each side.
  const QSize longCap = caps[4]->sizeHint();
  // Text width depends on the font, so this is only a lower bound: more than 102, well past the
  // wide minimum.
  EXPECT_GT(longCap.width(), 62 + 40);
  EXPECT_EQ(longCap.height(), 30);
}

TEST(ShortcutKeys, ShowsOneCapPerKeyInOrderSixApartEvenWhenLabelsRepeat) {
  ShortcutKeys row({QStringLiteral("⌘"), QStringLiteral("⌘"), QStringLiteral("Drag")});
  row.adjustSize();
  const QList<Keycap*> caps = capsOf(row);
  ASSERT_EQ(caps.size(), 3);
  // 150 wide in all: three caps and two gaps, with no margin around the row.
  EXPECT_EQ(row.size(), QSize(38 + 6 + 38 + 6 + 62, 30));
  const QStringList labels = {caps[0]->label(), caps[1]->label(), caps[2]->label()};
  EXPECT_EQ(labels,
            (QStringList{QStringLiteral("⌘"), QStringLiteral("⌘"), QStringLiteral("Drag")}));
  EXPECT_EQ(caps[0]->x(), 0);
  // 38 for the first cap plus a gap of 6 gives 44; another 38 plus 6 gives 88 for the third.
  EXPECT_EQ(caps[1]->x(), 44);
  EXPECT_EQ(caps[2]->x(), 88);
  EXPECT_TRUE(caps[2]->isWide());
}

TEST(ShortcutKeys, NoKeysDrawNothing) {
  ShortcutKeys row({});
  row.adjustSize();
  EXPECT_TRUE(capsOf(row).isEmpty());
  // A QSize is empty as soon as one side is zero or less, so this does not ask for both to be
  // zero.
  EXPECT_TRUE(row.sizeHint().isEmpty());

  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, which would otherwise fill the image and
  // hide whether the row itself paints.
  row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
}

TEST(ShortcutKeys, CapIsFilledWithTheButtonColourAndItsLabelIsDrawn) {
  Keycap cap(QStringLiteral("O"), false);
  cap.resize(cap.sizeHint());
  QImage image(cap.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  cap.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // Between the rounded edge and the centred letter: the fill.
  EXPECT_EQ(QColor(image.pixel(6, 15)), cap.palette().color(QPalette::Button));
  // The letter's ring crosses the cap's middle row a little left of centre.
  bool labelDrawn = false;
  // The cap is 38 wide, so its centre is at 19. A span of columns is searched because the exact
  // place of the ring depends on the font.
  for (int x = 12; x < 19; ++x) {
    if (QColor(image.pixel(x, 15)) != cap.palette().color(QPalette::Button)) labelDrawn = true;
  }
  EXPECT_TRUE(labelDrawn);
  // The corners stay clear: a rounded cap.
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

}  // namespace
}  // namespace vm
