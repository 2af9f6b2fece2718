// The cells of a table's row, or of a tree view's, are read as one line, in order: a row header on
// a grey column, a grid's rules, a price right-aligned far from its item and a size after a name
// indented by its depth all stay in their row. Lines that merely share a baseline without standing
// in columns stay apart.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>

#include "DrawnText.h"
#include "ScreenCrops.h"
#include "screentext/CorrectionRules.h"
#include "screentext/ScreenTextPreparation.h"

using recognition_test::holds;
using recognition_test::joined;
using recognition_test::linesReadIn;
using vm::ScreenTextPreparation;
using vm::screentext::CorrectionRule;
using vm::screentext::CorrectionRuleOff;

namespace {

// The located lines of `image`, as rows: each block that continues a row joins the row before.
std::vector<std::vector<QRect>> rowsOf(const QImage& image) {
  std::vector<std::vector<QRect>> rows;
  for (const auto& block : ScreenTextPreparation().prepare(image)) {
    if (!block.continuesRow || rows.empty()) rows.emplace_back();
    rows.back().push_back(block.source);
  }
  return rows;
}

// A spreadsheet: numbered rows on a grey header column, grid rules, codes, items and prices
// right-aligned in a wide last column.
QImage spreadsheet(int pixels) {
  const char* cells[][4] = {{"1", "A-1001", "Widget", "12.70"}, {"2", "B-2002", "Gadget", "4.05"},
                            {"3", "C-3003", "Sprocket", "120.00"}, {"4", "D-4004", "Gear", "7.25"},
                            {"5", "E-5005", "Bolt", "0.40"},     {"6", "F-6006", "Nut", "0.15"},
                            {"7", "G-7007", "Washer", "0.05"},   {"8", "H-8008", "Spring", "2.10"}};
  const int rowHeight = pixels + 8;
  const int columns[] = {0, 30, 110, 210, 280};
  QImage image(290, rowHeight * 8 + 1, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.fillRect(QRect(0, 0, 30, image.height()), QColor(0xee, 0xee, 0xee));
  p.setPen(QColor(0xd0, 0xd0, 0xd0));
  for (int r = 0; r <= 8; ++r) p.drawLine(0, r * rowHeight, image.width(), r * rowHeight);
  for (int c : columns) p.drawLine(c, 0, c, image.height());
  p.setFont(recognition_test::sans(pixels));
  p.setPen(Qt::black);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 4; ++c) {
      const Qt::Alignment along = c == 3 ? Qt::AlignRight : (c == 0 ? Qt::AlignHCenter : Qt::AlignLeft);
      p.drawText(QRect(columns[c] + 4, r * rowHeight, columns[c + 1] - columns[c] - 8, rowHeight), Qt::AlignVCenter | along,
                 QString::fromLatin1(cells[r][c]));
    }
  }
  return image;
}

// A tree view: names indented by their depth, sizes right-aligned in a column of their own.
QImage treeView(int pixels) {
  const struct {
    int depth;
    const char* name;
    const char* size;
  } rows[] = {{0, "src", ""}, {1, "main.c", "4 KB"}, {1, "util.c", "12 KB"}, {0, "include", ""}, {0, "Makefile", "1 KB"}};
  const int rowHeight = pixels + 10;
  QImage image(260, rowHeight * 5, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(recognition_test::sans(pixels));
  p.setPen(QColor(0x30, 0x30, 0x30));
  for (int r = 0; r < 5; ++r) {
    p.drawText(QRect(22 + 20 * rows[r].depth, r * rowHeight, 140, rowHeight), Qt::AlignVCenter, QString::fromLatin1(rows[r].name));
    p.drawText(QRect(180, r * rowHeight, 70, rowHeight), Qt::AlignVCenter | Qt::AlignRight, QString::fromLatin1(rows[r].size));
  }
  return image;
}

}  // namespace

TEST(TableRows, EachRowOfATableOrATreeIsOneLineFromTheLeft) {
  const struct {
    const char* name;
    QImage image;
    std::vector<size_t> cellsOfRows;
  } cases[] = {
      {"spreadsheet at 11 px", spreadsheet(11), {4, 4, 4, 4, 4, 4, 4, 4}},
      {"spreadsheet at 13 px", spreadsheet(13), {4, 4, 4, 4, 4, 4, 4, 4}},
      {"tree view at 11 px", treeView(11), {1, 2, 2, 1, 2}},
      {"tree view at 13 px", treeView(13), {1, 2, 2, 1, 2}},
  };
  for (const auto& c : cases) {
    const auto rows = rowsOf(c.image);
    std::vector<size_t> cells;
    for (const auto& row : rows) {
      cells.push_back(row.size());
      for (size_t k = 1; k < row.size(); ++k) EXPECT_LT(row[k - 1].right(), row[k].left()) << c.name;
    }
    EXPECT_EQ(cells, c.cellsOfRows) << c.name;
  }
}

TEST(TableRows, LinesOnOneBaselineOutsideColumnsStayApart) {
  // A heading beside a sidebar's entry, both alone of their kind on the picture.
  QImage image(420, 90, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.fillRect(QRect(0, 0, 120, 90), QColor(0xf0, 0xf0, 0xf4));
  p.setFont(recognition_test::sans(13));
  p.setPen(Qt::black);
  p.drawText(QPoint(12, 30), QStringLiteral("Downloads"));
  p.drawText(QPoint(150, 30), QStringLiteral("Order 7731 shipped"));
  p.drawText(QPoint(12, 70), QStringLiteral("Music"));
  p.drawText(QPoint(190, 70), QStringLiteral("on Tuesday morning"));
  p.end();
  for (const auto& row : rowsOf(image)) EXPECT_EQ(row.size(), 1u);
}

// Crops of real windows: a browser's table with a frame around each cell (a header centred over
// cells aligned at their left; cells that were already joined into one line in some rows), and a
// printed invoice in a PDF viewer whose quantity column holds a lone "1".
TEST(TableRows, RowsOfABorderedTableAndOfAPrintedPageAreOneLine) {
  struct Case {
    const char* file;
    std::initializer_list<const char*> rows;
    bool byTheGrid;  // the grid's rules join the row: in pieces with them left out
  };
  const Case cases[] = {
      {"dillo-bordered-table.png",
       {"Host Role Memory Price", "web-01 frontend 4.7G $12.70", "db-main database 458G $312.00", "cache-2 cache 16G $8.25"},
       true},
      {"xpdf-invoice-table.png", {"Item Qty Unit Amount", "Database volume 458G 1 $312.00 $312.00", "Support hours 3 $12.70 $38.10"}, false},
  };
  for (const Case& c : cases) {
    const QStringList texts = linesReadIn(c.file);
    for (const char* row : c.rows) EXPECT_TRUE(holds(texts, row)) << c.file << ": " << row << " in " << joined(texts).toStdString();
    if (!c.byTheGrid) continue;
    const CorrectionRuleOff off(CorrectionRule::GridRows);
    const QStringList apart = linesReadIn(c.file);
    EXPECT_FALSE(holds(apart, *c.rows.begin())) << c.file << " in " << joined(apart).toStdString();
  }
}

// Two windows side by side (a browser and a Java table, with a compositor): a line of one never
// joins a row of the other across their frames and the desktop (the browser's "Page" on its grey
// status box beside the Java window's first row, nor a paragraph beside a table's row), and the
// table's grid, cut into pieces where its rules cross, is no "|" between its cells (the browser's
// code gives the screen a fixed pitch, by which a bar in a cell's middle would be read).
TEST(TableRows, RowsOfTwoWindowsSideBySideStayApart) {
  const char* file = "two-windows-table-rows.png";
  const QStringList texts = linesReadIn(file);
  for (const char* line : {"Run the migration before you restart the workers. The old schema stays readable for 48 hours.",
                           "mail@relay 10.0.0.12 25 2.0G $0.99", "Host Role Memory Price", "Page"}) {
    EXPECT_TRUE(holds(texts, line)) << line << " in " << joined(texts).toStdString();
  }
}

// A spreadsheet-like grid in a browser (collapsed borders, row numbers on grey cells): the grid's
// lines keep its cells apart, which the recognizer read as one word ("1 | 312.00" read "1312.00",
// a row number and its row's first cell "1Item" across the grey cell's edge). A row number of one
// glyph whose rows take its crossbar for a baseline ("4") still starts its row, and a header that
// runs up to its column's rule keeps its last letters (the rule, cut into pieces where the rows'
// rules cross it, held "nt" of "Amount").
TEST(TableRows, AGridsCellsAFewPixelsApartKeepTheirSpaces) {
  const char* file = "dillo-spreadsheet-grid.png";
  const QStringList texts = linesReadIn(file);
  EXPECT_TRUE(holds(texts, "3 Database vol 1 312.00 312.00")) << joined(texts).toStdString();
  EXPECT_TRUE(holds(texts, "4 Support hours 3 12.70 38.10")) << joined(texts).toStdString();
  EXPECT_TRUE(holds(texts, "1 Item Qty Unit Amount")) << joined(texts).toStdString();
  const CorrectionRuleOff off(CorrectionRule::GridRows);
  EXPECT_FALSE(holds(linesReadIn(file), "3 Database vol 1 312.00 312.00"));
}

TEST(TableRows, ASpreadsheetsCursorAndATallIconKeepItsRowsApartAndInOrder) {
  // LibreOffice Calc: the column letters, then row 1 (its first cell under the thick blue cell
  // cursor, whose fill handle at the corner, over the grid's rule, touches "Ingrid" in row 2),
  // then row 2 and the rows under it; at the right a sidebar's icon as tall as two rows, starting
  // beside the column letters.
  const QImage crop(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/screens/calc-cursor-header-rows.png"));
  ASSERT_FALSE(crop.isNull());
  const std::vector<QRect> lines = ScreenTextPreparation::locateLines(crop);
  auto rowOf = [](const QRect& line) { return line.top() < 16 ? 0 : line.top() < 34 ? 1 : 2; };
  int row = 0;
  for (const QRect& line : lines) {
    // Rows 3 to 6 below, and at the right the last column's letter beside the scroll bar, and the sidebar.
    if (line.left() > 820 || line.top() > 50) continue;
    // No line holds two rows: "Owner" and "Ingrid Olsen" are read apart.
    EXPECT_LT(line.height(), 25) << line.x() << "," << line.y() << " " << line.width() << "x" << line.height();
    // The column letters all come before row 1, row 1 before row 2.
    EXPECT_GE(rowOf(line), row) << line.x() << "," << line.y();
    row = std::max(row, rowOf(line));
    // The fill handle at the cell's corner, over the rule under row 1, stays with the cell: row 2's
    // "Ingrid" starts at its letters (from y = 43), not at the handle above it.
    if (rowOf(line) == 2 && line.left() > 100 && line.left() < 160) {
      EXPECT_GE(line.top(), 42) << line.x() << "," << line.y();
    }
  }
}

TEST(TableRows, AnIconAsTallAsTwoRowsStartsNoRowOfItsOwnBeforeTheRowItStandsIn) {
  // Two rows of words; the first row's second word is x-high (its top lower than the icon's), and
  // at the right an icon starts a pixel under the first row's top and reaches down past the second
  // row. Sorted by their tops the icon comes between the first row's words: the first row is read
  // whole, then the second.
  QImage image(220, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    auto word = [&](int left, int top, int bottom) {
      for (int k = 0; k < 5; ++k) painter.fillRect(QRect(QPoint(left + 7 * k, top), QPoint(left + 7 * k + 4, bottom)), Qt::black);
    };
    word(10, 10, 20);
    word(70, 14, 20);
    word(10, 32, 42);
    word(70, 32, 42);
    // The icon: a frame with marks inside.
    painter.setPen(Qt::black);
    painter.drawRect(QRect(170, 11, 30, 36));
    painter.fillRect(QRect(176, 18, 18, 3), Qt::black);
    painter.fillRect(QRect(176, 26, 18, 3), Qt::black);
    painter.fillRect(QRect(176, 34, 18, 3), Qt::black);
  }
  const std::vector<QRect> lines = ScreenTextPreparation::locateLines(image);
  std::vector<int> tops;
  for (const QRect& line : lines) {
    if (line.right() < 160) tops.push_back(line.top() < 26 ? 0 : 1);
  }
  ASSERT_GE(tops.size(), 2u);
  EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end())) << "the second row's words came before the first's";
}

TEST(TableRows, ASpreadsheetsRowsAreReadFromTheirRowNumbers) {
  // LibreOffice Calc, rows 3 to 6 of a whole window: a spelling mark under a cell's word reaches
  // the grid's rule under the row, whose piece across the row numbers' column is grey of another
  // shade than the sheet's; a dashed page break crosses every row in short dashes. Each row's
  // lines come together, from the row number at the left.
  const QImage window(QStringLiteral(GLIMMERPAD_SOURCE_DIR "/tests/data/app-windows/calc-budget.png"));
  ASSERT_FALSE(window.isNull());
  // Rows 3 to 6 stand 17 px apart from y = 197.
  auto rowOf = [](const QRect& line) { return (line.center().y() - 197) / 17; };
  int row = -1;
  for (const QRect& line : ScreenTextPreparation::locateLines(window)) {
    // The sheet's cells, without the sidebar at the right.
    if (line.left() > 820 || line.center().y() < 197 || line.center().y() >= 197 + 4 * 17) continue;
    if (line.height() < 9) continue;  // the page break's dashes, read with whichever row
    if (rowOf(line) == row) continue;
    EXPECT_GT(rowOf(line), row) << "a line of an earlier row after a later one: " << line.x() << "," << line.y();
    EXPECT_LT(line.left(), 30) << "row " << rowOf(line) + 3 << " starts at " << line.x() << "," << line.y();
    row = rowOf(line);
  }
  EXPECT_EQ(row, 3);
}
