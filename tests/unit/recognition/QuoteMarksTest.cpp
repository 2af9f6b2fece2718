// Quotation marks a recognizer read as curly, checked against the pixels of the line.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include "screentext/QuoteMarks.h"
#include "DrawnText.h"

using namespace vm;
using Word = ScreenTextCorrection::Word;

namespace {

using recognition_test::sans;

// `drawn` set in DejaVu Sans at `pixels` px, dark on white, as the line's pixels; `read` (as long
// as `drawn`, one character for each) as the recognizer's one word, each symbol boxed where its
// character was drawn, `offset` px right of the pixel grid and `down` px below it.
struct ReadLine {
  QImage pixels;
  Word word;
};

ReadLine drawnAndRead(const QString& drawn, const QString& read, int pixels, double offset = 0, double down = 0) {
  const QFont font = sans(pixels);
  const QFontMetricsF metrics(font);
  ReadLine line{QImage(int(metrics.horizontalAdvance(drawn)) + 8, pixels * 2, QImage::Format_Grayscale8), {}};
  line.pixels.fill(255);
  const QPointF origin(4 + offset, pixels * 3 / 2 + down);
  {
    QPainter p(&line.pixels);
    p.setFont(font);
    p.setPen(QColor(0x2e, 0x34, 0x36));
    p.drawText(origin, drawn);
  }
  line.word.text = read;
  line.word.confidence = 96;
  for (qsizetype i = 0; i < drawn.size(); ++i) {
    ScreenTextCorrection::Symbol symbol;
    symbol.text = read.mid(i, 1);
    symbol.confidence = 96;
    const QRectF glyph = metrics.tightBoundingRect(drawn.mid(i, 1));
    symbol.box = glyph.translated(origin + QPointF(metrics.horizontalAdvance(drawn.left(i)), 0));
    line.word.symbols.push_back(symbol);
  }
  return line;
}

}  // namespace

// The recognizer reads every one of these as curly; the pixels say which were drawn straight.
TEST(QuoteMarks, ACurlyReadingOfAStraightMarkIsStraightened) {
  const struct {
    const char* name;
    QString drawn, read;
  } cases[] = {
      {"straight double marks", QStringLiteral("\"notes.txt\""), QStringLiteral("“notes.txt”")},
      {"straight single marks", QStringLiteral("'notes.txt'"), QStringLiteral("‘notes.txt’")},
      {"curly double marks stay", QStringLiteral("“notes.txt”"), QStringLiteral("“notes.txt”")},
      {"curly single marks stay", QStringLiteral("‘notes.txt’"), QStringLiteral("‘notes.txt’")},
      // A straight mark read as a single curly one has two bars, not one: it stays as read.
      {"double drawn, single read", QStringLiteral("\"notes.txt\""), QStringLiteral("‘notes.txt’")},
  };
  for (const auto& c : cases) {
    // Off the grid by half a pixel, the two bars of a straight mark cover two columns each and touch.
    // (At 10 px they are then too faint to tell from a curly mark's tail, and stay as read.)
    for (const double offset : {0.0, 0.5})
    for (const int pixels : {10, 11, 12, 13, 14, 16, 20}) {
      if (offset > 0 && pixels == 10) continue;
      ReadLine line = drawnAndRead(c.drawn, c.read, pixels, offset);
      std::vector<Word> words{line.word};
      screentext::straightenQuotes(words, line.pixels);
      const QString expected = QString(c.name).endsWith(QLatin1String("stay")) || QString(c.name).contains(QLatin1String("single read"))
                                   ? c.read
                                   : c.drawn;
      EXPECT_EQ(words[0].text, expected) << c.name << " at " << pixels << " px, " << offset << " px off the grid";
    }
  }
}

// Half a pixel off the pixel rows a straight mark's rows differ in darkness but not in shape; a
// capital's bar may touch it ("\"T"), and the recognizer's box may reach into the next letter.
TEST(QuoteMarks, AStraightMarkOffTheRowsOrTouchingALetterIsStraightened) {
  const struct {
    const char* name;
    QString drawn, read, expected;
  } cases[] = {
      {"straight marks around a capital", QStringLiteral("\"Trusted devices\""),
       QStringLiteral("“Trusted devices”"), QStringLiteral("\"Trusted devices\"")},
      {"straight marks around small letters", QStringLiteral("\"install\""), QStringLiteral("“install”"),
       QStringLiteral("\"install\"")},
      {"curly marks around a capital stay", QStringLiteral("“Trusted devices”"),
       QStringLiteral("“Trusted devices”"), QStringLiteral("“Trusted devices”")},
      {"curly marks around small letters stay", QStringLiteral("“install”"), QStringLiteral("“install”"),
       QStringLiteral("“install”")},
  };
  for (const auto& c : cases) {
    for (const double down : {0.0, 0.5}) {
      for (const int pixels : {11, 12, 13, 14, 16}) {
        for (const double widen : {0.0, 2.0}) {
          ReadLine line = drawnAndRead(c.drawn, c.read, pixels, 0, down);
          // The recognizer's boxes run on to where it met the next glyph.
          for (auto& symbol : line.word.symbols) symbol.box.setRight(symbol.box.right() + widen);
          std::vector<Word> words{line.word};
          screentext::straightenQuotes(words, line.pixels);
          EXPECT_EQ(words[0].text, c.expected)
              << c.name << " at " << pixels << " px, " << down << " px below the grid, boxes " << widen << " px wider";
        }
      }
    }
  }
}

TEST(QuoteMarks, OtherWordsAreLeftAsRead) {
  ReadLine line = drawnAndRead(QStringLiteral("\"a\""), QStringLiteral("“a”"), 13);
  // A word whose symbols spell it otherwise than the word is not respelled from them.
  Word respelled = line.word;
  respelled.text = QStringLiteral("“A”");
  Word plain;
  plain.text = QStringLiteral("notes");
  std::vector<Word> words{respelled, plain};
  screentext::straightenQuotes(words, line.pixels);
  EXPECT_EQ(words[0].text, QStringLiteral("“A”"));
  EXPECT_EQ(words[1].text, QStringLiteral("notes"));
}
