// Marks small enough to be punctuation before the first glyph of a line (quotes before a bracket,
// an opening '"""' before tall letters) are found apart from it, as they are too small to start a
// line the glyph could continue; they are still the start of that line, not a line of their own.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include "platform/tesseract/ScreenTextPreparation.h"

using namespace vm;

TEST(LeadingMarks, QuotesBeforeTheFirstWordStartTheLineTheyStandIn) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  // Quotes before a bracket, which reaches far above and below them.
  const char* texts[] = {"\"{}\".format(x)", "'[%s]' % name", "\"\"\"(deprecated) Adds.\"\"\""};
  for (const char* text : texts) {
    for (int pixels : {11, 12, 13, 14, 15, 16}) {
      QImage image(420, 40, QImage::Format_RGB32);
      image.fill(QColor(0xff, 0xff, 0xff));
      QPainter p(&image);
      QFont font(QStringLiteral("DejaVu Sans Mono"));
      font.setPixelSize(pixels);
      p.setFont(font);
      p.fillRect(QRect(0, 0, 20, 40), QColor(0xeb, 0xeb, 0xeb));  // a gutter, its line number
      p.setPen(QColor(0x80, 0x80, 0x80));
      p.drawText(QPoint(9, 25), QStringLiteral("7"));
      p.setPen(QColor(0xc0, 0x1c, 0x28));  // a string's colour
      p.drawText(QPoint(22 + 4 * QFontMetrics(font).horizontalAdvance(QLatin1Char('m')), 25), QString::fromLatin1(text));
      p.end();
      int inkLeft = image.width();  // the first column the marks darken
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 21; x < inkLeft; ++x) inkLeft = qGray(image.pixel(x, y)) < 0xc0 ? x : inkLeft;
      }
      const auto lines = ScreenTextPreparation::locateLines(image);
      ASSERT_EQ(lines.size(), 2u) << text << " " << pixels << " px";  // the number, the code
      EXPECT_LE(lines.back().left(), inkLeft) << text << " " << pixels << " px";
    }
  }
}
