// Lines of a terminal's long listing, drawn cell by cell in an antialiased fixed-pitch font as a
// terminal draws them: each row is found as one line that starts at its first cell.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include "platform/tesseract/ScreenTextPreparation.h"

using namespace vm;

namespace {

struct Terminal {
  QColor ground, text;
};

// `text` drawn cell by cell from x = 4, as one row of a terminal; `firstInk` gets the column the
// first cell's ink starts at.
QImage drawnRow(const QString& text, int pixels, const Terminal& terminal, int* firstInk) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(pixels);
  const QFontMetrics metrics(font);
  const int cell = metrics.horizontalAdvance(QLatin1Char('m'));
  QImage image(8 + cell * int(text.size()), pixels * 3, QImage::Format_RGB32);
  image.fill(terminal.ground);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(terminal.text);
  for (qsizetype i = 0; i < text.size(); ++i) p.drawText(QPoint(4 + cell * int(i), pixels * 2), text.mid(i, 1));
  *firstInk = 4 + metrics.leftBearing(text[0]);
  return image;
}

}  // namespace

// A row whose first field holds only letters without ascenders and hyphens ("-rw-r--r--"): its
// hyphens fill one row more than the letters' baseline does, and its "r"s are as tall as its
// letters, no caret; the field stands a few cells before the next, in the same cells.
TEST(TerminalListing, EachRowIsOneLineFromItsFirstCell) {
  const char* rows[] = {
      "-rw-r--r--  1 root root 1067 2024-05-10 12:21 LICENSE",
      "-rw-------  1 root root 1444 2024-04-11 11:18 known_hosts",
      "-rw-r--r--  1 root root 90112 2024-06-09 13:24 report_q3.xlsx",
      "-rwxr-xr-x  1 root root  311 2024-03-12 10:15 install.sh",
  };
  const Terminal terminals[] = {{QColor(0x30, 0x0a, 0x24), QColor(0xd3, 0xd7, 0xcf)},
                                {QColor(0xff, 0xff, 0xff), QColor(0x30, 0x30, 0x30)}};
  for (const char* row : rows) {
    for (const Terminal& terminal : terminals) {
      for (int pixels : {10, 11, 12, 13, 15}) {
        int firstInk = 0;
        const QImage image = drawnRow(QString::fromLatin1(row), pixels, terminal, &firstInk);
        const auto lines = ScreenTextPreparation::locateLines(image);
        ASSERT_EQ(lines.size(), 1u) << row << " " << pixels << " px on " << qPrintable(terminal.ground.name());
        EXPECT_LE(lines.front().left(), firstInk + 1) << row << " " << pixels << " px";
      }
    }
  }
}
