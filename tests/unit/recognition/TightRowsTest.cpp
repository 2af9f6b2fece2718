// Rows of a terminal set so tight that one row's glyphs meet or reach under the next one's: each
// row is found as a line of its own, with its own glyphs.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "PreparationFixture.h"
#include "screentext/ScreenTextPreparation.h"

using namespace vm;
using namespace preparation_test;

TEST(TightRows, TwoLinesSetTightStayApartWhereADescenderMeetsTheLineBelow) {
  // Two lines of glyphs in cells 8 px wide, most as tall as capitals, some x-high; in the upper
  // line a "g" starts at the x-height and its tail meets the capital under it (a light terminal
  // font whose lines touch). Each line is found alone, not one block of both.
  QImage image = filled({100, 36}, Qt::white);
  {
    QPainter painter(&image);
    for (int k = 0; k < 11; ++k) {
      const int x = 3 + 8 * k;
      const bool xHigh = k % 3 == 1;
      painter.fillRect(QRect(QPoint(x, xHigh ? 6 : 2), QPoint(x + 4, 12)), Qt::black);
      painter.fillRect(QRect(QPoint(x, k % 3 == 2 ? 20 : 16), QPoint(x + 4, 26)), Qt::black);
    }
    // The g's tail, down to the row above the capital under it.
    painter.fillRect(QRect(QPoint(3 + 8 * 4 + 3, 13), QPoint(3 + 8 * 4 + 4, 15)), Qt::black);
  }
  const auto lines = ScreenTextPreparation::locateLines(image);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LE(lines[0].bottom(), 16);
  EXPECT_GE(lines[1].top(), 13);
}

TEST(TightRows, ABracketsFootOnAQuoteMarkUnderItJoinsNoLines) {
  // Anonymous Pro at 11 px, lines set tight: the "(" of "if (ready)" and of "init(cfg" end on the
  // quote marks of "'Il10'" and the backtick under them, glyphs shorter than the letters beside
  // them. Each of the three rows is a line of its own: none holds two rows (22 px and more; a
  // bracket's top above the letters may stay with its line).
  const QImage crop(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/anonymous-pro-lines-touching.png"));
  ASSERT_FALSE(crop.isNull());
  const auto lines = ScreenTextPreparation::locateLines(crop);
  std::vector<QRect> wide;  // the rows, without the marks that may stand alone
  for (const QRect& line : lines) {
    if (line.width() > 40) wide.push_back(line);
  }
  ASSERT_EQ(wide.size(), 3u);
  for (size_t i = 0; i < wide.size(); ++i) {
    EXPECT_LT(wide[i].height(), 22) << "line " << i << " holds two rows";
    if (i > 0) {
      EXPECT_GE(wide[i].top(), wide[i - 1].top() + 8) << "line " << i;
    }
  }
}

TEST(TightRows, AQuoteMarkUnderTheDescenderOfTheRowAboveStaysInItsOwnRow) {
  // Hermit Light at 12 px: the backtick opening "`${n}%`" and the upper dot of the ";" after it
  // stand under the "g" and the "}" of "init(cfg, 0); }" above them, nearer to those than to the
  // last glyph of their own row found before them. They are glyphs of the lower row: the upper
  // row ends at its descenders, and the lower one holds them.
  const QImage crop(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/hermit-light-quote-under-descender.png"));
  ASSERT_FALSE(crop.isNull());
  const auto lines = ScreenTextPreparation::locateLines(crop);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LE(lines[0].bottom(), 17);
  const QRect backtick(163, 16, 4, 4), dot(220, 19, 4, 4);
  EXPECT_TRUE(lines[1].contains(backtick));
  EXPECT_TRUE(lines[1].contains(dot));
}

TEST(TightRows, ABracesFootOnAQuoteMarkUnderItJoinsNoLines) {
  // League Mono Light at 13 px: the "{" of "if (ready) {" reaches below the baseline onto the
  // quote mark opening "'Il10'" under it. Its letters fill more than the upper half of the glyph
  // they make, yet end well above its bottom: the glyph is cut between the rows, and the lower
  // row is one line to its end, not its first three words alone beside a block of both rows.
  const QImage crop(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/league-mono-brace-on-quote.png"));
  ASSERT_FALSE(crop.isNull());
  const auto lines = ScreenTextPreparation::locateLines(crop);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LT(lines[0].height(), 24) << "the upper line holds both rows";
  EXPECT_GT(lines[1].right(), 260) << "the lower line stops short";
}

TEST(TightRows, RowsJoinedByADescenderAreNoFrameAroundWhatTheyHold) {
  // Fantasque Sans Mono at 13 px: the "g" of "postgres" meets the "/" of "~/api$" under it, and
  // "_URL=postgres" is one part of touching glyphs two rows tall, holding glyphs of the lower row
  // inside its box as a field's frame holds its words. It has no side: the rows are cut apart,
  // each a line from its first cell to its last ("_URL" and "gres" were lost, and the "/").
  const QImage crop(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/fantasque-descender-on-slash.png"));
  ASSERT_FALSE(crop.isNull());
  const auto lines = ScreenTextPreparation::locateLines(crop);
  ASSERT_EQ(lines.size(), 3u);
  for (const QRect& line : lines) {
    EXPECT_LE(line.left(), 2);
    EXPECT_LT(line.height(), 20);
  }
  EXPECT_GE(lines[1].right(), 320);
  EXPECT_GE(lines[2].right(), 300);
}
