// A terminal draws an underscore at the foot of its cell, clear of the baseline: beside letters
// without descenders it lies below the band of the word it follows or leads, and is still part of
// that line, at its start, between two words or at its end.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include "platform/tesseract/ScreenTextPreparation.h"

using namespace vm;

TEST(TerminalUnderscores, UnderscoresBelowTheBaselineStayInTheirLine) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  // '_' marks a cell drawn as a rule below the baseline.
  for (const char* code : {"def __init__(self, name):", "__all__ = [x]", "x = a_b + __c", "if __name__ == main:"}) {
    for (int pixels : {13, 14, 16}) {
      QImage image(460, 40, QImage::Format_RGB32);
      image.fill(QColor(0xff, 0xff, 0xff));
      QPainter p(&image);
      QFont font(QStringLiteral("DejaVu Sans Mono"));
      font.setPixelSize(pixels);
      p.setFont(font);
      const int cell = QFontMetrics(font).horizontalAdvance(QLatin1Char('m'));
      const QString text = QString::fromLatin1(code);
      std::vector<QRect> underscores;
      p.setPen(QColor(0, 0, 0));
      for (int i = 0; i < int(text.size()); ++i) {
        if (text[i] == QLatin1Char('_')) {
          underscores.push_back(QRect(10 + i * cell, 27, cell, 2));
          p.fillRect(underscores.back(), QColor(0, 0, 0));
        } else {
          p.drawText(QPoint(10 + i * cell, 25), QString(text[i]));
        }
      }
      p.end();
      const auto lines = ScreenTextPreparation::locateLines(image);
      for (const QRect& underscore : underscores) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QRect& l) { return l.contains(underscore); }))
            << code << " " << pixels << " px, the underscore at " << underscore.x();
      }
    }
  }
}
