// A line number in an editor's gutter, drawn in a tint of its own before code, is text: it stays
// in its line however small the letters that follow it.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>

#include "platform/tesseract/ScreenTextPreparation.h"

using namespace vm;

TEST(GutterNumbers, ATintedLineNumberBeforeCodeIsKeptInTheLinesFound) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  struct Case {
    const char* number;
    const char* code;  // what follows it in the code's colour
  };
  const Case cases[] = {
      {"3", "except (KeyError, ValueError):"},  // small letters first, capitals further on
      {"7", "    \"\"\"Adds two numbers.\"\"\""},
      {"5", "data = await resp.json()"},
  };
  for (const Case& c : cases) {
    QImage image(420, 40, QImage::Format_RGB32);
    image.fill(QColor(0x2b, 0x30, 0x3b));
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(QColor(0xc4, 0xa0, 0x00));  // the gutter's tint
    p.drawText(QPoint(11, 25), QString::fromLatin1(c.number));
    p.setPen(QColor(0xd3, 0xd7, 0xcf));
    p.drawText(QPoint(25, 25), QString::fromLatin1(c.code));
    p.end();
    const QRect number(11, 12, 8, 14);
    const auto lines = ScreenTextPreparation::locateLines(image);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QRect& l) { return l.intersects(number); }))
        << c.number << " " << c.code;
  }
}
