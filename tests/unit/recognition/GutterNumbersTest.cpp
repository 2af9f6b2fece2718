// A line number in an editor's gutter, drawn in a tint of its own before code, is text: it stays
// in its line however small the letters that follow it.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>

#include "screentext/ScreenTextPreparation.h"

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

// A keyword in a colour of its own at the start of code ("if" in orange, one part as wide as tall)
// stands on the letters' baseline, where underscores touching the letters further on ("__name__", drawn here as a rule
// right under the words) add a row of ink below it: it is a word, not an icon beside the line.
TEST(GutterNumbers, AColouredKeywordBeforeUnderscoresStaysInItsLine) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  for (const char* code : {"name == main:", "debug and file:", "x == version:"}) {
    for (int pixels : {11, 13, 15}) {
      QImage image(460, 40, QImage::Format_RGB32);
      image.fill(QColor(0x00, 0x1e, 0x3a));
      QPainter p(&image);
      QFont font(QStringLiteral("DejaVu Sans Mono"));
      font.setPixelSize(pixels);
      p.setFont(font);
      const QFontMetrics metrics(font);
      const int cell = metrics.horizontalAdvance(QLatin1Char('m'));
      p.setPen(QColor(0xff, 0x9d, 0x00));  // the keyword's colour
      // Its glyphs touch, as fonts with a wide "f" draw them.
      p.drawText(QPoint(30, 25), QStringLiteral("i"));
      p.drawText(QPoint(30 + cell - 3, 25), QStringLiteral("f"));
      const QString rest = QString::fromLatin1(code);
      p.setPen(QColor(0xff, 0xff, 0xff));
      p.drawText(QPoint(30 + 3 * cell, 25), rest);
      for (int i = 0; i + 1 < int(rest.size()); i += 3) {  // short rules: a long one is a border
        p.fillRect(QRect(30 + (3 + i) * cell, 25, 2 * cell, 1), QColor(0xff, 0xff, 0xff));
      }
      p.end();
      const auto lines = ScreenTextPreparation::locateLines(image);
      ASSERT_FALSE(lines.empty()) << code << " " << pixels;
      EXPECT_LE(lines.front().left(), 31) << code << " " << pixels << " px";
    }
  }
}
