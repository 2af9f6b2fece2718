// Rows of a terminal, drawn cell by cell in an antialiased fixed-pitch font as a terminal draws
// them: each row is found as one line from its first cell to its last glyph.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include "screentext/ScreenTextPreparation.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"

using namespace vm;

namespace {

struct Terminal {
  QColor ground, text;
};

// `text` drawn cell by cell from x = 4, as one row of a terminal, with a block cursor a cell after
// it when `cursor` is set (a prompt waiting); `firstInk` gets the column the first cell's ink starts
// at, `lastInk` the column the last one's ends at and `cursorLeft` the cursor's first column.
QImage drawnRow(const QString& text, int pixels, const Terminal& terminal, int* firstInk, int* lastInk = nullptr,
                int* cursorLeft = nullptr, bool cursor = false) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(pixels);
  const QFontMetrics metrics(font);
  const int cell = metrics.horizontalAdvance(QLatin1Char('m'));
  QImage image(8 + cell * int(text.size() + 2), pixels * 3, QImage::Format_RGB32);
  image.fill(terminal.ground);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(terminal.text);
  for (qsizetype i = 0; i < text.size(); ++i) p.drawText(QPoint(4 + cell * int(i), pixels * 2), text.mid(i, 1));
  const int end = 4 + cell * int(text.size());
  if (cursor) p.fillRect(QRect(end + cell, pixels * 2 - metrics.ascent(), cell, metrics.height()), terminal.text);
  *firstInk = 4 + metrics.leftBearing(text[0]);
  if (lastInk) *lastInk = end - cell + metrics.boundingRect(text.back()).right();
  if (cursorLeft) *cursorLeft = cursor ? end + cell : INT32_MAX;
  return image;
}

}  // namespace

// A row whose first field holds only letters without ascenders and hyphens ("-rw-r--r--"): its
// hyphens fill one row more than the letters' baseline does, and its "r"s are as tall as its
// letters, no caret; the field stands a few cells before the next, in the same cells. At 17 px
// and above, the leading "-" stands apart from its field.
TEST(TerminalListing, EachRowIsOneLineFromItsFirstCell) {
  const struct {
    const char* text;
    int fromPixels;  // below, too few of its glyphs stand apart from their neighbours to show the cells
  } rows[] = {
      {"-rw-r--r--  1 root root 1067 2024-05-10 12:21 LICENSE", 10},
      {"-rw-------  1 root root 1444 2024-04-11 11:18 known_hosts", 10},
      {"-rw-r--r--  1 root root 90112 2024-06-09 13:24 report_q3.xlsx", 10},
      {"-rwxr-xr-x  1 root root  311 2024-03-12 10:15 install.sh", 10},
      {"-rw-r--r--  1 root root 482133 2024-05-10 12:21 dump_2023.sql", 10},
      {"-rw-r--r--  1 root root 20480 2024-05-10 12:21 data_v2.csv", 10},
      {"-rw-r--r--  1 root root 3071 2024-06-09 13:24 README.md", 10},
      {"drwxr-xr-x  2 root root   4096 2024-06-09 13:24 tests", 12},  // most of its glyphs touch
  };
  const Terminal terminals[] = {{QColor(0x30, 0x0a, 0x24), QColor(0xd3, 0xd7, 0xcf)},
                                {QColor(0xff, 0xff, 0xff), QColor(0x30, 0x30, 0x30)}};
  for (const auto& row : rows) {
    for (const Terminal& terminal : terminals) {
      for (int pixels = row.fromPixels; pixels <= 18; ++pixels) {
        int firstInk = 0;
        const QImage image = drawnRow(QString::fromLatin1(row.text), pixels, terminal, &firstInk);
        const auto lines = ScreenTextPreparation::locateLines(image);
        ASSERT_EQ(lines.size(), 1u) << row.text << " " << pixels << " px on " << qPrintable(terminal.ground.name());
        EXPECT_LE(lines.front().left(), firstInk + 1) << row.text << " " << pixels << " px";
      }
    }
  }
}

// A narrow glyph at a row's end whose stem fills the inside of its box, as a block cursor does (a
// mono "l" with a serif at its top and a foot across its bottom), stays in the row: unlike the
// cursor, it does not fill its box's sides. The cursor after a prompt goes.
TEST(TerminalListing, TheLastNarrowGlyphStaysAndTheBlockCursorGoes) {
  const struct {
    const char* row;  // drawn in DejaVu Sans Mono, then the "l" drawn stroke by stroke when set
    bool drawnL, cursor;
  } cases[] = {
      {"-rw-r--r--  1 root root 4821 2024-05-10 12:21 dump_2023.sq", true, false},
      {"git pul", true, true},
      {"li@rpi:/tmp/t1$", false, true},
      {"echo $", false, true},
  };
  const Terminal terminals[] = {{QColor(0x1c, 0x1c, 0x1c), QColor(0xd0, 0xd0, 0xd0)},
                                {QColor(0xff, 0xff, 0xff), QColor(0x20, 0x20, 0x20)}};
  for (const auto& c : cases) {
    for (const Terminal& terminal : terminals) {
      for (int pixels : {10, 11, 12, 13}) {
        QString row = QString::fromLatin1(c.row);
        if (c.drawnL) row += QLatin1Char(' ');  // its cell, drawn below
        int firstInk = 0, lastInk = 0, cursorLeft = 0;
        QImage image = drawnRow(row, pixels, terminal, &firstInk, &lastInk, &cursorLeft, c.cursor);
        if (c.drawnL) {
          QFont font(QStringLiteral("DejaVu Sans Mono"));
          font.setPixelSize(pixels);
          const QFontMetrics metrics(font);
          const int cell = metrics.horizontalAdvance(QLatin1Char('m'));
          const int left = 4 + cell * int(row.size() - 1), baseline = pixels * 2;
          const int top = baseline - metrics.boundingRect(QLatin1Char('k')).height();
          const int stem = left + cell / 2 - 1;
          QPainter p(&image);
          p.fillRect(QRect(QPoint(stem, top), QPoint(stem + 1, baseline - 1)), terminal.text);
          p.fillRect(QRect(QPoint(left + 1, top), QPoint(stem - 1, top)), terminal.text);
          p.fillRect(QRect(QPoint(left + 1, baseline - 1), QPoint(left + cell - 2, baseline - 1)), terminal.text);
          lastInk = left + cell - 2;
        }
        const auto lines = ScreenTextPreparation::locateLines(image);
        ASSERT_EQ(lines.size(), 1u) << c.row << " " << pixels << " px on " << qPrintable(terminal.ground.name());
        EXPECT_GE(lines.front().right(), lastInk - 1) << c.row << " " << pixels << " px";
        EXPECT_LT(lines.front().right(), cursorLeft) << c.row << " " << pixels << " px: the cursor";
      }
    }
  }
}

// A shell's "|" is taller than the letters beside it, as a widget's side is; standing in a cell
// between two words of the row, or alone between two commands whose glyphs touch too much to show
// their cells (12 px), it is read with them.
TEST(TerminalListing, APipeBetweenWordsIsRead) {
  const Terminal terminals[] = {{QColor(0x1c, 0x1c, 0x1c), QColor(0xd0, 0xd0, 0xd0)},
                                {QColor(0xff, 0xff, 0xff), QColor(0x20, 0x20, 0x20)}};
  TesseractTextRecognitionEngine engine;
  const QString row = QStringLiteral("cat notes.txt | sort -u");
  for (const Terminal& terminal : terminals) {
    for (int pixels : {10, 11, 12, 13, 15, 16, 17, 18}) {
      int firstInk = 0;
      const QImage image = drawnRow(row, pixels, terminal, &firstInk);
      QStringList read;
      for (const auto& line : engine.recognize(image, {QStringLiteral("en-US")})) read.append(line.text);
      EXPECT_EQ(read.join(QLatin1Char('\n')).toStdString(), row.toStdString()) << pixels << " px on " << qPrintable(terminal.ground.name());
    }
  }
}

// A prompt's path in a colour of its own ends in a letter that touches the grey "$" after it: the
// two are text, not an icon drawn in colours of its own at the row's end.
TEST(TerminalListing, AColouredWordTouchingTheLastSignStays) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  const QColor ground(0x30, 0x34, 0x38), grey(0xd3, 0xd7, 0xcf), blue(0x10, 0x20, 0xc0), green(0x4e, 0xe0, 0x3a);
  const struct {
    const char* user;  // in green, then ":" in grey
    const char* path;  // in blue, then "$" in grey and the cursor
  } cases[] = {{"git@forge", "/home/git"}, {"li@rpi", "/tmp/t1"}, {"eve@nuc7", "~/dotfiles"}};
  for (const auto& c : cases) {
    for (int pixels : {12, 14, 16, 18}) {
      QFont font(QStringLiteral("DejaVu Sans Mono"));
      font.setPixelSize(pixels);
      const QFontMetrics metrics(font);
      const int cell = metrics.horizontalAdvance(QLatin1Char('m'));
      // Each cell's glyph drawn a pixel to the right, as terminals with tight cells draw them: the
      // path's last letter touches the "$".
      const QString user = QString::fromLatin1(c.user), path = QString::fromLatin1(c.path);
      const QString text = user + QLatin1Char(':') + path + QLatin1Char('$');
      QImage image(8 + cell * int(text.size() + 3), pixels * 3, QImage::Format_RGB32);
      image.fill(ground);
      QPainter p(&image);
      p.setFont(font);
      for (qsizetype i = 0; i < text.size(); ++i) {
        const bool inUser = i < user.size(), inPath = i > user.size() && i < user.size() + 1 + path.size();
        p.setPen(inUser ? green : inPath ? blue : grey);
        p.drawText(QPoint(4 + cell * int(i) + (i + 1 == text.size() ? -1 : 0), pixels * 2), text.mid(i, 1));
      }
      const int end = 4 + cell * int(text.size());
      p.fillRect(QRect(end + cell, pixels * 2 - metrics.ascent(), cell, metrics.height()), grey);
      p.end();
      const auto lines = ScreenTextPreparation::locateLines(image);
      ASSERT_EQ(lines.size(), 1u) << c.path << " " << pixels << " px";
      EXPECT_GE(lines.front().right(), end - cell + metrics.boundingRect(QLatin1Char('$')).right() - 2)
          << c.path << " " << pixels << " px";
      EXPECT_LT(lines.front().right(), end + cell) << c.path << " " << pixels << " px: the cursor";
    }
  }
}

// A diff's sign before its indented line ("+    if (!cfg)", "-    return"): alone, the sign shows
// no cells of its own and stands on no baseline (a "-" is too flat for a line of its own); it
// starts its row all the same, in the diff's colours. (At 12 px
// these rows show too few glyphs apart to find their cells.)
TEST(TerminalListing, ADiffsSignStartsItsIndentedRow) {
  const Terminal terminals[] = {{QColor(0x00, 0x00, 0x00), QColor(0x00, 0xcd, 0x00)},
                                {QColor(0x00, 0x00, 0x00), QColor(0xcd, 0x00, 0x00)},
                                {QColor(0xff, 0xff, 0xff), QColor(0x00, 0x80, 0x00)}};
  for (const char* row : {"+    if (!cfg) return 2;", "+    return run(cfg, 0);", "-    return run(cfg);"}) {
    for (const Terminal& terminal : terminals) {
      for (int pixels : {11, 13, 14, 15, 16}) {
        int firstInk = 0;
        const QImage image = drawnRow(QString::fromLatin1(row), pixels, terminal, &firstInk);
        const auto lines = ScreenTextPreparation::locateLines(image);
        ASSERT_EQ(lines.size(), 1u) << row << " " << pixels << " px on " << qPrintable(terminal.ground.name());
        EXPECT_LE(lines.front().left(), firstInk + 1) << row << " " << pixels << " px";
      }
    }
  }
}
