// Marks small enough to be punctuation before the first glyph of a line (quotes before a bracket,
// an opening '"""' before tall letters) are found apart from it, as they are too small to start a
// line the glyph could continue; they are still the start of that line, not a line of their own.
// A line's first letter that looks like a mark widgets draw stays whole in it too.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "screentext/ScreenTextPreparation.h"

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

// Code whose first letter is a "p" (or whose last is a "q") among letters without ascenders: its
// stem reaches from the letters' top to below their baseline as a caret does, but its bowl joins
// it at its top and its foot stands alone. The line keeps the letter ("pass" lost the stem of its
// "p" and read "oass").
TEST(LeadingMarks, TheStemOfAFirstPOrALastQIsNoCaret) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"));
  const struct {
    const char* text;
    bool last;  // the letter is the line's last, not its first
    std::vector<int> sizes;
  } cases[] = {
      {"pass", false, {11, 13, 15, 17}},
      {"pure = 0", false, {11, 13, 15, 17}},
      {"x = seq", true, {11, 13, 15}},
  };
  for (const auto& c : cases) {
    for (const bool bold : {true, false}) {
      for (const bool dark : {false, true}) {
        for (const int pixels : c.sizes) {
          QImage image(300, 40, QImage::Format_RGB32);
          image.fill(dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xff, 0xff, 0xff));
          QPainter p(&image);
          QFont font(QStringLiteral("DejaVu Sans Mono"));
          font.setPixelSize(pixels);
          font.setBold(bold);
          p.setFont(font);
          p.setPen(dark ? QColor(0xf9, 0x26, 0x72) : QColor(0xa0, 0x20, 0x20));  // a keyword's colour
          p.drawText(QPoint(60, 24), QString::fromLatin1(c.text));
          p.end();
          QRect ink;
          for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
              if (std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(0, 0))) > 0x40) ink |= QRect(x, y, 1, 1);
            }
          }
          const auto lines = ScreenTextPreparation::locateLines(image);
          ASSERT_EQ(lines.size(), 1u) << c.text << " " << pixels << " px";
          if (c.last) {
            EXPECT_GE(lines.front().right(), ink.right()) << c.text << (bold ? " bold " : " ") << pixels << " px";
          } else {
            EXPECT_LE(lines.front().left(), ink.left()) << c.text << (bold ? " bold " : " ") << pixels << " px";
          }
        }
      }
    }
  }
}

TEST(LeadingMarks, ALetterBeforeATallIconIsNoMarkOfIt) {
  // A spreadsheet's last column letter, then a scroll bar's edge and a sidebar's icon three times
  // as tall, with rows of words under them: the letter is small beside the icon as a quote beside
  // a bracket, but as tall as the picture's lines, so it is a line of its own, not the icon's.
  QImage image(260, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    auto word = [&](int left, int top) {
      for (int k = 0; k < 5; ++k) p.fillRect(QRect(left + 7 * k, top, 5, 11), Qt::black);
    };
    for (int row = 0; row < 4; ++row) {
      word(10, 50 + 17 * row);
      word(70, 50 + 17 * row);
    }
    // The letter, an H (a solid block alone would be a terminal's cursor).
    p.fillRect(QRect(120, 10, 2, 11), Qt::black);
    p.fillRect(QRect(127, 10, 2, 11), Qt::black);
    p.fillRect(QRect(122, 15, 5, 2), Qt::black);
    p.fillRect(QRect(170, 14, 2, 25), Qt::black);  // the scroll bar's edge
    p.setPen(Qt::black);
    p.drawRect(QRect(190, 9, 37, 35));  // the icon, with marks inside
    for (int y : {16, 24, 32}) p.fillRect(QRect(196, y, 24, 3), Qt::black);
  }
  const auto lines = ScreenTextPreparation::locateLines(image);
  const auto letter = std::find_if(lines.begin(), lines.end(), [](const QRect& l) { return l.contains(124, 15); });
  ASSERT_NE(letter, lines.end());
  EXPECT_LE(letter->height(), 15) << letter->x() << "," << letter->y() << " " << letter->width() << "x" << letter->height();
}
