// The grid comparison, the change sentences, the major/minor rules with their streaks, the
// keyframe image and the camera border presets.
#include <gtest/gtest.h>

#include "RecordingFixture.h"
#include "recording/CameraBorder.h"
#include "recording/ChangeDescription.h"
#include "recording/ChangeTracker.h"
#include "recording/FrameComparison.h"
#include "recording/KeyframeRenderer.h"

using recording_test::Cell;
using recording_test::frame;
using recording_test::kGray;
using vm::FrameComparison;
using vm::RegionDiff;

namespace {

// Changes `count` samples of cell (col, row) of a 320 × 240 frame (100 samples per cell).
QImage withChangedSamples(QImage image, int col, int row, int count, int delta) {
  // Samples sit 4 pixels apart, ten to a row: in cell (2, 1), i = 23 lands at x = 80 + 12 and y =
  // 40 + 8. A count above 100 would run on into the cell below.
  for (int i = 0; i < count; ++i) {
    const int x = col * 40 + (i % 10) * 4, y = row * 40 + (i / 10) * 4;
    QColor c = image.pixelColor(x, y);
    // Only red moves, so one channel alone has to carry the difference. The clamp at 255 means a
    // bright sample may change by less than delta.
    image.setPixelColor(x, y, QColor(std::min(255, c.red() + delta), c.green(), c.blue()));
  }
  return image;
}

// Gives every cell the same percentage and leaves its pixel rectangle at the default, so the
// result suits code that reads only positions and percentages.
std::vector<RegionDiff> cells(const std::vector<Cell>& list, double percent = 100) {
  std::vector<RegionDiff> result;
  for (const Cell& c : list) result.push_back({c.col, c.row, percent, {}});
  return result;
}

}  // namespace

TEST(FrameComparison, ThresholdsOnTheGrid) {
  const QImage base = frame(kGray);
  struct Case {
    const char* name;
    QImage current;
    std::vector<std::pair<int, int>> changedCells;  // col, row
    double percent;
  };
  // With 100 samples per cell, the count of changed samples is also the percentage. The pairs
  // 20/21 and 2/3 bracket the two limits, and the delta of 60 is well past the channel limit, so
  // there the count alone decides.
  const Case cases[] = {
      {"identical frames", base, {}, 0},
      {"every sample differs", frame(Qt::black), {}, 100},
      {"channel difference of exactly 20 does not count", withChangedSamples(base, 2, 1, 100, 20), {}, 0},
      {"channel difference of 21 counts", withChangedSamples(base, 2, 1, 100, 21), {{2, 1}}, 100},
      {"exactly 2 % of a cell is not reported", withChangedSamples(base, 3, 4, 2, 60), {}, 0},
      {"3 % of a cell is reported", withChangedSamples(base, 3, 4, 3, 60), {{3, 4}}, 3},
      {"pixels between samples are not seen", [&] {
         QImage image = base;
         // Pixel (41, 41) is in cell (1, 1), one pixel off the sample at (40, 40) and short of the
         // next one at 44.
         image.setPixelColor(41, 41, Qt::white);
         return image;
       }(), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RegionDiff> diff = FrameComparison::diffFrames(base, c.current);
    // Checked by rule instead of by a list of 48 cells; the empty list in this row of the table is
    // never compared.
    if (std::string(c.name) == "every sample differs") {
      ASSERT_EQ(diff.size(), 48u);
      for (size_t i = 0; i < diff.size(); ++i) {
        EXPECT_EQ(diff[i].row, int64_t(i / 8));  // row by row, left to right
        EXPECT_EQ(diff[i].col, int64_t(i % 8));
        EXPECT_DOUBLE_EQ(diff[i].diffPercent, 100);
      }
      // Index 9 is column 1 of row 1, hence the rectangle that starts at (40, 40).
      EXPECT_EQ(diff[9].pixelRect, QRect(40, 40, 40, 40));
      continue;
    }
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(diff.size(), c.changedCells.size());
    for (size_t i = 0; i < diff.size(); ++i) {
      EXPECT_EQ(diff[i].col, c.changedCells[i].first);
      EXPECT_EQ(diff[i].row, c.changedCells[i].second);
      EXPECT_DOUBLE_EQ(diff[i].diffPercent, c.percent);
    }
  }
}

TEST(FrameComparison, EdgesSizesAndFormats) {
  // Smaller than the grid: no cell has a pixel.
  EXPECT_TRUE(FrameComparison::diffFrames(frame(kGray, {}, {}, QSize(7, 100)),
                                          frame(Qt::black, {}, {}, QSize(7, 100))).empty());
  // 100 pixels are wide enough for eight columns, but a height of 5 is less than one pixel for
  // each of the six rows.
  EXPECT_TRUE(FrameComparison::diffFrames(frame(kGray, {}, {}, QSize(100, 5)),
                                          frame(Qt::black, {}, {}, QSize(100, 5))).empty());

  // 327 × 245: the 7 right-most columns and 5 bottom rows of pixels are outside every cell.
  QImage before = frame(kGray, {}, {}, QSize(327, 245));
  QImage after = before;
  // Each temporary painter ends with its statement, so the next one can open the same image and
  // the pixels are finished before the comparison. Painting detaches the copy, leaving the first
  // frame as it was.
  QPainter(&after).fillRect(320, 0, 7, 245, Qt::white);
  QPainter(&after).fillRect(0, 240, 327, 5, Qt::white);
  EXPECT_TRUE(FrameComparison::diffFrames(before, after).empty());

  // A resized frame is compared at the previous frame's cells, pixel for pixel; what it does
  // not cover is skipped, so an unchanged overlap reports nothing.
  QImage grown = frame(kGray, {}, {}, QSize(400, 300));
  EXPECT_TRUE(FrameComparison::diffFrames(before, grown).empty());
  QImage shrunk = frame(kGray, {}, {}, QSize(200, 150));
  EXPECT_TRUE(FrameComparison::diffFrames(frame(kGray), shrunk).empty());
  QImage shrunkChanged = frame(kGray, {}, {}, QSize(200, 150));
  QPainter(&shrunkChanged).fillRect(0, 0, 40, 40, Qt::white);
  std::vector<RegionDiff> diff = FrameComparison::diffFrames(frame(kGray), shrunkChanged);
  // One cell shows that the 40-pixel cells of the previous frame are used. Cells sized from the
  // 200 × 150 frame would be 25 pixels wide and high, and the painted square would touch four of
  // them.
  ASSERT_EQ(diff.size(), 1u);
  EXPECT_EQ(diff[0].col, 0);

  // Pixel formats do not matter, alpha does not count.
  QImage argb = frame(kGray).convertToFormat(QImage::Format_ARGB32);
  QImage rgb888 = frame(kGray).convertToFormat(QImage::Format_RGB888);
  EXPECT_TRUE(FrameComparison::diffFrames(argb, rgb888).empty());
  EXPECT_EQ(FrameComparison::diffFrames(rgb888, frame(Qt::black)).size(), 48u);
}

TEST(ChangeDescription, AreasAndSentences) {
  struct Case {
    const char* name;
    std::vector<Cell> cells;
    double average;
    bool major;
    QString sentence;
  };
  std::vector<Cell> all;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 8; ++c) all.push_back({c, r});
  // The list runs row by row, so a prefix fills the screen from the top: 12 cells are row 0 and
  // half of row 1.
  std::vector<Cell> quarter(all.begin(), all.begin() + 12);
  // Cells at opposite edges cancel that direction's word: rows 0 and 5 leave only "center-right",
  // and with columns 0 and 7 as well only "screen" remains. 24 of 48 cells is exactly half and
  // stays "Significant"; 25 make 52%. The averages 40.5 and 62.5 print as 40 and 62, so these
  // halves are not rounded up.
  const Case cases[] = {
      {"top-left", {{0, 0}, {1, 0}}, 50, false, "New activity in top-left area (2 cells changed)."},
      {"middle-bottom", {{0, 3}, {0, 5}}, 50, false, "New activity in middle-bottom area (2 cells changed)."},
      {"middle-center", {{0, 0}, {3, 2}, {6, 4}}, 10, false, "New activity in middle-center area (3 cells changed)."},
      {"no row word", {{3, 0}, {6, 5}}, 10, false, "New activity in center-right area (2 cells changed)."},
      {"no word at all", {{0, 0}, {7, 5}}, 10, false, "New activity in screen area (2 cells changed)."},
      {"whole screen", all, 100, true,
       "Major visual update (100% of screen, avg 100% diff). Likely: full content refresh or navigation."},
      {"half the screen is not most of it", std::vector<Cell>(all.begin(), all.begin() + 24), 40.5, true,
       "Significant change in top-center area (24 cells, avg 40% diff)."},
      {"25 cells", std::vector<Cell>(all.begin(), all.begin() + 25), 62.5, true,
       "Major visual update (52% of screen, avg 62% diff). Likely: full content refresh or navigation."},
      {"significant", quarter, 5, true, "Significant change in top-center area (12 cells, avg 5% diff)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The average is passed separately: the cells here all carry 100%, yet the sentence must show
    // the given figure.
    EXPECT_EQ(vm::ChangeDescription::describe(cells(c.cells), int64_t(c.cells.size()), c.average, c.major),
              c.sentence);
  }
}

TEST(ChangeTracker, MajorRuleAndCoalescing) {
  std::vector<Cell> twelve, eleven;
  for (int c = 0; c < 8; ++c) twelve.push_back({c, 0});
  for (int c = 0; c < 4; ++c) twelve.push_back({c, 1});
  eleven.assign(twelve.begin(), twelve.begin() + 11);

  vm::ChangeTracker tracker;
  // Twelve cells are a quarter of the grid and make the change major even at 5%. Eleven need an
  // average above 30: 30.0 stays minor, 30.5 does not.
  auto d = tracker.analyse(cells(twelve, 5));
  EXPECT_TRUE(d.major);
  EXPECT_TRUE(d.keyframe);
  // Clears the streaks just begun, so the eleven cells, all among the twelve, count as new and
  // earn a keyframe though the change is minor.
  tracker.reset();
  d = tracker.analyse(cells(eleven, 30.0));
  EXPECT_FALSE(d.major);
  EXPECT_TRUE(d.keyframe);
  // The same cells again: coalesced; major never is.
  d = tracker.analyse(cells(eleven, 30.0));
  EXPECT_FALSE(d.keyframe);
  EXPECT_EQ(tracker.pendingMinorChanges(), 1);
  d = tracker.analyse(cells(eleven, 30.5));
  EXPECT_TRUE(d.major);
  EXPECT_TRUE(d.keyframe);
  // Three calls since the reset included this cell; the coalesced and the major one both count
  // towards its streak.
  EXPECT_EQ(tracker.activeCellHistory().at("0,0"), 3);

  // A change elsewhere resets the streaks it does not include; a new cell makes a keyframe.
  d = tracker.analyse(cells({{0, 0}, {7, 5}}, 10));
  EXPECT_TRUE(d.keyframe);
  // The cell stays in the history at zero instead of being dropped.
  EXPECT_EQ(tracker.activeCellHistory().at("1,0"), 0);
  EXPECT_EQ(tracker.activeCellHistory().at("0,0"), 4);
  // Still the one coalesced change: the two keyframes since then neither added to the count nor
  // cleared it. Taking it does clear it.
  EXPECT_EQ(tracker.takePendingMinorChanges(), 1);
  EXPECT_EQ(tracker.pendingMinorChanges(), 0);

  tracker.reset();
  EXPECT_TRUE(tracker.activeCellHistory().empty());
}

TEST(KeyframeRenderer, OutlinesChangedCellsOnly) {
  const QImage base = frame(kGray);
  QImage key = vm::KeyframeRenderer::render(base, {{2, 1, 100, QRect(80, 40, 40, 40)}});
  ASSERT_EQ(key.size(), base.size());
  // The outline of cell (2, 1) is red, its inside and other cells keep the frame.
  const QColor edge = key.pixelColor(80 + 20, 40 + 40 - 2);
  // The point is (100, 78), two pixels above the cell's bottom edge and far from the label.
  EXPECT_GT(edge.red(), 200);
  EXPECT_LT(edge.green(), 100);
  EXPECT_EQ(key.pixelColor(100, 70), kGray);
  EXPECT_EQ(key.pixelColor(20, 20), kGray);
  EXPECT_EQ(key.pixelColor(300, 220), kGray);
  // The label sits in the cell's top-left corner: red background with white text.
  bool white = false;
  // Where the glyphs fall depends on the font, so the label's area is searched for one bright
  // pixel. Red has little green, which makes green the channel that tells text from background.
  // Both loops test the flag, so a hit is not overwritten.
  for (int x = 83; x < 118 && !white; ++x)
    for (int y = 43; y < 55 && !white; ++y) white = key.pixelColor(x, y).green() > 200;
  EXPECT_TRUE(white);
  EXPECT_GT(key.pixelColor(83, 43).red(), 200);
}

TEST(CameraBorder, PresetsAndColours) {
  EXPECT_EQ(vm::CameraBorder::presetOrder(),
            QStringList({"none", "white", "black", "blue", "red", "green", "yellow"}));
  EXPECT_EQ(vm::CameraBorder::displayNames().at("yellow"), "Yellow");
  EXPECT_EQ(vm::CameraBorder::displayNames().size(), 7u);
  struct Case {
    QString name;
    std::optional<QColor> colour;
  };
  // "none", an empty name and an unknown one all give no colour, and the lookup is case-sensitive,
  // so "Red" is unknown.
  const Case cases[] = {
      {"none", std::nullopt},
      {"", std::nullopt},
      {"Red", std::nullopt},
      {"white", QColor(255, 255, 255)},
      {"black", QColor(0, 0, 0)},
      {"blue", QColor(0, 122, 255)},
      {"red", QColor(255, 59, 48)},
      {"green", QColor(52, 199, 89)},
      {"yellow", QColor(255, 204, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    std::optional<QColor> colour = vm::CameraBorder::color(c.name);
    ASSERT_EQ(colour.has_value(), c.colour.has_value());
    // Both sides are known to agree here, so an empty result means none was expected and there is
    // nothing to dereference.
    if (!colour) continue;
    EXPECT_EQ(colour->rgb(), c.colour->rgb());
    // rgb() leaves out the alpha, so it is checked apart. The tolerance allows for QColor's 16-bit
    // channels but not for 8-bit rounding, where 0.9 would be off by about 0.002.
    EXPECT_NEAR(colour->alphaF(), c.name == "black" ? 0.9 : 0.95, 1e-4);
  }
}
