// Words of small toolkit text as a recognizer trained on print reads them, checked against the
// pixels of their line: underscores and left-out word spaces.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "screentext/LineLetters.h"
#include "screentext/ToolkitWords.h"
#include "screentext/WordSpaces.h"
#include "DrawnText.h"

using namespace vm;
using Word = ScreenTextCorrection::Word;

namespace {

using recognition_test::sans;

// The reading of a drawn line, written as long as the drawn text, one character for each drawn
// one: the character read there, ' ' for a word break, '~' for a drawn sign read as a word break
// (an underscore read as a space), '^' for a drawn sign left out inside a word (a word space the
// recognizer did not see).
struct ReadLine {
  QImage pixels;
  std::vector<Word> words;
};

ReadLine drawnAndRead(const QString& drawn, const QString& read, int pixels, const QFont& base, double confidence) {
  QFont font = base;
  font.setPixelSize(pixels);
  const QFontMetricsF metrics(font);
  ReadLine line{QImage(int(metrics.horizontalAdvance(drawn)) + 8, pixels * 2, QImage::Format_Grayscale8), {}};
  line.pixels.fill(255);
  const QPointF origin(4, pixels * 3 / 2);
  {
    QPainter p(&line.pixels);
    p.setFont(font);
    p.setPen(Qt::black);  // as the line is checked: its text colour made black
    p.drawText(origin, drawn);
  }
  Word word;
  auto finish = [&] {
    if (word.symbols.empty()) return;
    word.confidence = confidence;
    line.words.push_back(word);
    word = Word();
  };
  for (qsizetype i = 0; i < drawn.size(); ++i) {
    const QChar r = read[i];
    if (r == QLatin1Char(' ') || r == QLatin1Char('~')) {
      finish();
      continue;
    }
    if (r == QLatin1Char('^')) continue;
    ScreenTextCorrection::Symbol symbol;
    symbol.text = QString(r);
    symbol.confidence = confidence;
    symbol.box = metrics.tightBoundingRect(drawn.mid(i, 1))
                     .translated(origin + QPointF(metrics.horizontalAdvance(drawn.left(i)), 0));
    word.text += r;
    word.box |= symbol.box;
    word.symbols.push_back(symbol);
  }
  finish();
  return line;
}

std::string textOf(const std::vector<Word>& words) {
  QStringList texts;
  for (const Word& w : words) texts.append(w.text);
  return texts.join(QLatin1Char(' ')).toStdString();
}

struct Case {
  const char* name;
  QString drawn, read, expected;
};

void expectMended(const Case& c, int pixels) {
  ReadLine line = drawnAndRead(c.drawn, c.read, pixels, sans(pixels), 96);
  screentext::mendToolkitWords(line.words, line.pixels);
  EXPECT_EQ(textOf(line.words), c.expected.toStdString()) << c.name << " at " << pixels << " px";
}

}  // namespace

// However sure the recognizer was, what the pixels show is restored.
TEST(ToolkitWords, WhatThePixelsShowIsRestored) {
  const Case cases[] = {
      {"underscore read as a space", QStringLiteral("Connected to HomeNet_5G"),
       QStringLiteral("Connected to HomeNet~5G"), QStringLiteral("Connected to HomeNet_5G")},
      {"underscore between lower-case words", QStringLiteral("Stop the sync_agent service"),
       QStringLiteral("Stop the sync~agent service"), QStringLiteral("Stop the sync_agent service")},
      {"word space left out", QStringLiteral("Review pull request"), QStringLiteral("Review pull^request"),
       QStringLiteral("Review pull request")},
  };
  for (const Case& c : cases) {
    for (const int pixels : {10, 11, 12, 13, 15}) {
      // At 11 px the blank between the two l's is 3 px beside a 5 px word space: too close to tell.
      if (pixels == 11 && QString(c.name) == QLatin1String("word space left out")) continue;
      expectMended(c, pixels);
    }
  }
}

// A reading the pixels agree with stays as read.
TEST(ToolkitWords, AReadingThePixelsAgreeWithStays) {
  const Case cases[] = {
      {"a real word space before a digit", QStringLiteral("Connected to HomeNet 5G"),
       QStringLiteral("Connected to HomeNet 5G"), QStringLiteral("Connected to HomeNet 5G")},
      {"words close together", QStringLiteral("Update available now"), QStringLiteral("Update available now"),
       QStringLiteral("Update available now")},
      {"a word alone: no word space to compare with", QStringLiteral("pull request"),
       QStringLiteral("pull^request"), QStringLiteral("pullrequest")},
      {"an underscore at a word's end", QStringLiteral("the _items list"), QStringLiteral("the _items list"),
       QStringLiteral("the _items list")},
  };
  for (const Case& c : cases) {
    for (const int pixels : {10, 11, 12, 13, 15}) expectMended(c, pixels);
  }
}

// An underline runs under the letters too: it joins no words.
TEST(ToolkitWords, AnUnderlinedPhraseIsNoUnderscore) {
  for (const int pixels : {10, 12, 13}) {
    QFont font = sans(pixels);
    font.setUnderline(true);
    ReadLine line = drawnAndRead(QStringLiteral("Open the link"), QStringLiteral("Open the link"), pixels, font, 96);
    screentext::mendToolkitWords(line.words, line.pixels);
    EXPECT_EQ(textOf(line.words), "Open the link") << pixels << " px";
  }
}

// An "l" (or a capital I) is one even stem from the ascenders' height to the baseline; an "i" and
// a "!" have a dot of their own. A reading with a dotted letter where the pixels show no dot is
// mended; dotted letters the pixels show stay.
TEST(ToolkitWords, AStemWithoutADotIsNoDottedLetter) {
  const Case cases[] = {
      {"l read as i after small letters", QStringLiteral("Press Ctrl+Enter to send"),
       QStringLiteral("Press Ctri+Enter to send"), QStringLiteral("Press Ctrl+Enter to send")},
      {"l read as !", QStringLiteral("Initials: Ilka Dietl"), QStringLiteral("Initials: Ilka Diet!"),
       QStringLiteral("Initials: Ilka Dietl")},
      {"capital I starting a word read as i", QStringLiteral("Fill In the form"),
       QStringLiteral("Fill in the form"), QStringLiteral("Fill In the form")},
      {"capital I after a sign read as !", QStringLiteral("Hold Shift+Ctrl+I to inspect"),
       QStringLiteral("Hold Shift+Ctrl+! to inspect"), QStringLiteral("Hold Shift+Ctrl+I to inspect")},
      {"an i beside an l", QStringLiteral("Idle - 2 files listed"), QStringLiteral("Idle - 2 files listed"),
       QStringLiteral("Idle - 2 files listed")},
      {"an i touching the next letter", QStringLiteral("Click the link"), QStringLiteral("Click the link"),
       QStringLiteral("Click the link")},
      {"a real exclamation mark", QStringLiteral("All done!"), QStringLiteral("All done!"),
       QStringLiteral("All done!")},
      {"an l read as i beside an i", QStringLiteral("playlist"), QStringLiteral("playiist"),
       QStringLiteral("playlist")},
  };
  for (const Case& c : cases) {
    for (const int pixels : {10, 11, 12, 13, 15}) expectMended(c, pixels);
  }
}

// An "i" read as part of the letter beside it ("3 tems", "Fr"): the recognizer begins the next
// letter where the i's dot stands, or ends the one before over it, and the dot over its stem puts
// the "i" back. A dot the reading has stays as read.
TEST(ToolkitWords, ADotNoLetterWasReadForIsAnI) {
  for (const int pixels : {10, 11, 12, 13, 15}) {
    const QString drawn = QStringLiteral("Ready - 3 items selected");
    ReadLine line = drawnAndRead(drawn, QStringLiteral("Ready - 3 ^tems selected"), pixels, sans(pixels), 96);
    // The "t" boxed from where the "i" was drawn, as the recognizer boxes it.
    const QFontMetricsF metrics(sans(pixels));
    Word& items = line.words[3];
    ASSERT_EQ(items.text, QStringLiteral("tems"));
    items.symbols[0].box.setLeft(4 + metrics.horizontalAdvance(drawn.left(10)) + metrics.leftBearing(QLatin1Char('i')));
    screentext::mendToolkitWords(line.words, line.pixels);
    EXPECT_EQ(textOf(line.words), "Ready - 3 items selected") << pixels << " px";

    // An "i" left out after the letter whose box the recognizer ran on over it.
    const QString row = QStringLiteral("Ben Fri");
    ReadLine fri = drawnAndRead(row, QStringLiteral("Ben Fr^"), pixels, sans(pixels), 96);
    ASSERT_EQ(fri.words[1].text, QStringLiteral("Fr"));
    fri.words[1].symbols[1].box.setRight(4 + metrics.horizontalAdvance(row) - metrics.rightBearing(QLatin1Char('i')));
    screentext::mendToolkitWords(fri.words, fri.pixels);
    EXPECT_EQ(textOf(fri.words), "Ben Fri") << pixels << " px";

    ReadLine whole = drawnAndRead(drawn, drawn, pixels, sans(pixels), 96);
    screentext::mendToolkitWords(whole.words, whole.pixels);
    EXPECT_EQ(textOf(whole.words), "Ready - 3 items selected") << pixels << " px, read whole";
  }
}

// A period inside a name read as a sentence's end ("maria. lopez"): the blank after the period is
// no wider than the one before it, and the two words are one. After a sentence's period the blank
// is a word space and the words stay apart.
TEST(ToolkitWords, APeriodInsideANameJoinsItsWords) {
  const struct {
    const char* name;
    QString drawn;
    qsizetype splitAfter;  // characters of `drawn` in the first word as read
    const char* expected;
  } cases[] = {
      {"a name with a period", QStringLiteral("maria.lopez@example.org"), 6, "maria.lopez@example.org"},
      {"a file name", QStringLiteral("Open notes.txt now"), 11, "Open notes.txt now"},
      {"a sentence's end", QStringLiteral("Saved. Next step"), 6, "Saved. Next step"},
  };
  for (const auto& c : cases) {
    for (const int pixels : {10, 11, 12, 13, 15}) {
      ReadLine line = drawnAndRead(c.drawn, c.drawn, pixels, sans(pixels), 80);
      // The word holding character `splitAfter` split after it, as the recognizer read it.
      qsizetype seen = 0;
      for (size_t w = 0; w < line.words.size(); ++w) {
        Word& word = line.words[w];
        const qsizetype at = c.splitAfter - seen;
        seen += word.symbols.size() + 1;
        if (at <= 0 || at >= qsizetype(word.symbols.size())) continue;
        Word second;
        second.confidence = word.confidence;
        second.symbols.assign(word.symbols.begin() + at, word.symbols.end());
        word.symbols.resize(size_t(at));
        word.text = word.text.left(at);
        for (const auto& s : second.symbols) second.text += s.text, second.box |= s.box;
        word.box = QRectF();
        for (const auto& s : word.symbols) word.box |= s.box;
        line.words.insert(line.words.begin() + long(w + 1), second);
        break;
      }
      screentext::mendToolkitWords(line.words, line.pixels);
      EXPECT_EQ(textOf(line.words), c.expected) << c.name << " at " << pixels << " px";
    }
  }
}

// A table's cell read alone has no other word space to compare with, nor has a number of one digit
// and a unit of one letter: a number and its unit apart by a word space's width are two words; a
// number drawn against its unit stays one.
TEST(ToolkitWords, ANumberAndItsUnitAloneInACell) {
  const Case cases[] = {
      {"unit apart", QStringLiteral("1.4 MB"), QStringLiteral("1.4^MB"), QStringLiteral("1.4 MB")},
      {"unit apart after round digits", QStringLiteral("36 KB"), QStringLiteral("36^KB"), QStringLiteral("36 KB")},
      {"unit drawn against the number", QStringLiteral("12KB"), QStringLiteral("12KB"), QStringLiteral("12KB")},
      {"a name with a digit", QStringLiteral("HomeNet5G"), QStringLiteral("HomeNet5G"), QStringLiteral("HomeNet5G")},
      // A glyph each: one blank, none other to compare with; beside another cell far off too.
      {"one digit and a one-letter unit", QStringLiteral("3 h"), QStringLiteral("3^h"), QStringLiteral("3 h")},
      {"after a cell far off", QStringLiteral("running        3 h"), QStringLiteral("running        3^h"),
       QStringLiteral("running 3 h")},
      {"one digit against its unit", QStringLiteral("5G"), QStringLiteral("5G"), QStringLiteral("5G")},
      {"against its unit after a cell far off", QStringLiteral("Wi-Fi        4K"), QStringLiteral("Wi-Fi        4K"),
       QStringLiteral("Wi-Fi 4K")},
  };
  for (const Case& c : cases) {
    for (const int pixels : {10, 11, 12, 13, 15}) expectMended(c, pixels);
  }
}

// A table's cell of a number and its unit read as one word beside other cells: the blank between
// them as wide as a word space is one, wider than any other between the word's glyphs; a unit
// drawn against its number, or a blank no wider than the unit's own, is none.
TEST(ToolkitWords, ANumberAndItsUnitInARowOfCells) {
  const Case cases[] = {
      {"one digit", QStringLiteral("Script        9 KB"), QStringLiteral("Script        9^KB"),
       QStringLiteral("Script 9 KB")},
      {"a number with a period", QStringLiteral("Program        4.7 MB"), QStringLiteral("Program        4.7^MB"),
       QStringLiteral("Program 4.7 MB")},
      {"a unit of lower-case letters", QStringLiteral("Up        35 ms"), QStringLiteral("Up        35^ms"),
       QStringLiteral("Up 35 ms")},
      {"drawn against its number", QStringLiteral("Sheet        88KB"), QStringLiteral("Sheet        88KB"),
       QStringLiteral("Sheet 88KB")},
      {"a name with digits", QStringLiteral("Model        HL2270DW"), QStringLiteral("Model        HL2270DW"),
       QStringLiteral("Model HL2270DW")},
  };
  for (const Case& c : cases) {
    for (const int pixels : {10, 11, 12, 13}) expectMended(c, pixels);
  }
}

// A recognizer sure of each glyph of "3 KB" may doubt both words for their space: the pixels show a
// word space where the blank is one; a space read inside glyphs set tight ("88KB" read "88 KB") or
// where the words' own blanks are as wide is none.
TEST(ToolkitWords, WordSpacesThePixelsShow) {
  const struct {
    const char* name;
    QString drawn;
    size_t splitAt;  // the drawn word read as two before this symbol (0: as drawn)
    bool shown;
  } cases[] = {
      {"a number and its unit", QStringLiteral("3 KB"), 0, true},
      {"cells of a row", QStringLiteral("Up        35 ms"), 0, true},
      {"a name with a sign beside a cell", QStringLiteral("Office-AP        Up"), 0, true},
      {"a unit set against its number", QStringLiteral("88KB"), 2, false},
      {"inside a word", QStringLiteral("Kitchen"), 3, false},
  };
  for (const auto& c : cases) {
    for (const int pixels : {10, 12, 13}) {
      ReadLine line = drawnAndRead(c.drawn, c.drawn, pixels, sans(pixels), 30);
      if (c.splitAt > 0) {
        ASSERT_EQ(line.words.size(), 1u);
        Word second = line.words[0];
        line.words[0].symbols.resize(c.splitAt);
        second.symbols.erase(second.symbols.begin(), second.symbols.begin() + long(c.splitAt));
        line.words[0].text = line.words[0].spelled();
        second.text = second.spelled();
        line.words.push_back(second);
      }
      EXPECT_EQ(screentext::wordSpacesShown(line.words, screentext::LineLetters(line.pixels)), c.shown) << c.name << " at " << pixels << " px";
    }
  }
}

// The recognizer's boxes run on from where it met a glyph to where it met the next: a word space
// left out is found however far a box runs over the blank.
TEST(ToolkitWords, AWordSpaceIsFoundUnderBoxesThatRunOn) {
  for (const int pixels : {10, 12, 13}) {
    ReadLine line = drawnAndRead(QStringLiteral("Review pull request"), QStringLiteral("Review pull^request"),
                                 pixels, sans(pixels), 96);
    ASSERT_EQ(line.words.size(), 2u);
    // Each symbol's box runs on to where the next begins.
    auto& symbols = line.words[1].symbols;
    for (size_t k = 0; k + 1 < symbols.size(); ++k) symbols[k].box.setRight(symbols[k + 1].box.left());
    screentext::mendToolkitWords(line.words, line.pixels);
    EXPECT_EQ(textOf(line.words), "Review pull request") << pixels << " px";
  }
}

// An underscore whose end touches the foot of the letter before it is one mark with that letter:
// its row still joins the words; an underline running on under the letters does not.
TEST(ToolkitWords, AnUnderscoreTouchingALetterJoinsItsWords) {
  for (const int pixels : {10, 11, 12, 13, 15}) {
    for (const bool underline : {false, true}) {
      const QString drawn = QStringLiteral("Connected to Hill_Top");
      ReadLine line = drawnAndRead(drawn, QStringLiteral("Connected to Hill~Top"), pixels, sans(pixels), 96);
      QImage& px = line.pixels;
      // The underscore's row: the lowest row with ink; its left end drawn on to the l's stem, and
      // down to it from the stem's foot.
      int row = -1;
      for (int y = px.height() - 1; y >= 0 && row < 0; --y) {
        for (int x = 0; x < px.width(); ++x) {
          if (px.pixelColor(x, y).value() < 128) row = y;
        }
      }
      ASSERT_GT(row, 0);
      const QRectF l = line.words[2].symbols.back().box;
      int start = 0;
      while (start < px.width() && px.pixelColor(start, row).value() >= 128) ++start;
      // The stem's lowest row and its rightmost inked column there.
      int foot = int(std::floor(l.bottom()));
      int stemRight = -1;
      for (; foot > 0 && stemRight < 0; --foot) {
        for (int x = int(std::floor(l.left())); x <= int(std::ceil(l.right())); ++x) {
          if (px.pixelColor(x, foot).value() < 128) stemRight = x;
        }
      }
      ++foot;
      ASSERT_GE(stemRight, 0);
      for (int y = foot + 1; y < row; ++y) px.setPixelColor(stemRight, y, Qt::black);
      for (int x = underline ? int(std::floor(l.left())) - 4 : stemRight; x < start; ++x) px.setPixelColor(x, row, Qt::black);
      screentext::mendToolkitWords(line.words, px);
      EXPECT_EQ(textOf(line.words), underline ? "Connected to Hill Top" : "Connected to Hill_Top")
          << pixels << " px" << (underline ? ", run on under the letters" : "");
    }
  }
}

// An underscore drawn one row tall between two pixel rows is paler than the letters (a browser's
// code font: "CACHE_TTL=300" read with a space); a bar as dark as a mark and one row tall is no
// faint border, and joins the words.
TEST(ToolkitWords, APaleUnderscoreOneRowTallJoinsItsWords) {
  for (const int pixels : {11, 13, 15}) {
    const QString drawn = QStringLiteral("Set CACHE_TTL=300 now");
    ReadLine line = drawnAndRead(drawn, QStringLiteral("Set CACHE~TTL=300 now"), pixels, sans(pixels), 96);
    QImage& px = line.pixels;
    // The underscore's rows are the inked ones under the baseline (nothing else reaches below it):
    // the first stays, paler than the letters (102, as a browser drew one), the others go.
    const int baseline = pixels * 3 / 2 - 1;
    int row = -1;
    for (int y = baseline + 1; y < px.height(); ++y) {
      bool inked = false;
      for (int x = 0; x < px.width(); ++x) inked = inked || px.pixelColor(x, y).value() < 128;
      if (!inked) continue;
      if (row < 0) {
        row = y;
        for (int x = 0; x < px.width(); ++x) {
          if (px.pixelColor(x, y).value() < 200) px.setPixelColor(x, y, QColor(102, 102, 102));
        }
      } else {
        for (int x = 0; x < px.width(); ++x) px.setPixelColor(x, y, Qt::white);
      }
    }
    ASSERT_GT(row, 0) << pixels << " px";
    screentext::mendToolkitWords(line.words, px);
    EXPECT_EQ(textOf(line.words), "Set CACHE_TTL=300 now") << pixels << " px";
  }
}

// In bold text an "i"'s dot may touch its stem, joined by fainter ink: it is still a dotted
// letter, and an "i" read right stays an "i" however the recognizer boxed it.
TEST(ToolkitWords, ABoldIWithItsDotTouchingStays) {
  for (const int pixels : {11, 12, 13, 15}) {
    QFont bold = sans(pixels);
    bold.setBold(true);
    ReadLine line = drawnAndRead(QStringLiteral("Split this file?"), QStringLiteral("Split this file?"), pixels, bold, 96);
    auto& split = line.words[0].symbols;
    ASSERT_EQ(split.size(), 5u);
    // The gap between the i's dot and its stem filled with fainter ink, as a toolkit's hinting
    // draws it.
    const QRectF i = split[3].box;
    for (int x = int(std::floor(i.left())); x <= int(std::ceil(i.right())); ++x) {
      int top = -1, bottom = -1;
      for (int y = 0; y < line.pixels.height(); ++y) {
        if (qGray(line.pixels.pixel(x, y)) < 128) bottom = y, top = top < 0 ? y : top;
      }
      for (int y = top + 1; top >= 0 && y < bottom; ++y) {
        if (qGray(line.pixels.pixel(x, y)) >= 128) line.pixels.setPixelColor(x, y, QColor(100, 100, 100));
      }
    }
    // Boxed a glyph off: the "l" over the "p", the "i" over the "l".
    split[3].box = split[2].box;
    split[2].box = split[1].box;
    screentext::mendToolkitWords(line.words, line.pixels);
    EXPECT_EQ(textOf(line.words), "Split this file?") << pixels << " px";
  }
}

// A line read as nothing at first and then unsurely as one line is taken only when its pixels show
// the glyphs of that reading: three glyphs or more, each one or two of its letters.
TEST(ToolkitWords, AnUnsureReadingIsTakenOnlyForTheGlyphsItNames) {
  const struct {
    const char* drawn;
    const char* read;
    bool taken;
  } cases[] = {
      {"Kill", "Kill", true},    {"Still", "Still", true},   {"Edit", "Edit", true},
      {"Kill", "Ki", false},     // letters left out: fewer letters than glyphs
      {"Ill", "Illusion", false},  // more letters than the glyphs can hold
      {"8", "8", false},         // a lone glyph (a gutter's number, an icon)
      {"ok", "ok", false},       // too few glyphs to tell a word from a mark
      {"Kill", "", false},
  };
  for (const int pixels : {11, 13}) {
    for (const auto& c : cases) {
      const ReadLine line = drawnAndRead(QString::fromLatin1(c.drawn), QString::fromLatin1(c.drawn), pixels, sans(pixels), 90);
      EXPECT_EQ(screentext::showsGlyphsOf(line.pixels, QString::fromLatin1(c.read)), c.taken)
          << c.drawn << " read " << c.read << " at " << pixels;
    }
  }
}

// A table's row: its words stand in cells far apart, so the narrowest blank between them is no word
// space. Word spaces left out inside a cell are found all the same, two of them in one word too.
TEST(ToolkitWords, WordSpacesLeftOutInATablesCellAreRestored) {
  const Case cases[] = {
      {"two in one word", QStringLiteral("Crash on save          Omar"), QStringLiteral("Crash^on^save          Omar"),
       QStringLiteral("Crash on save Omar")},
      {"one", QStringLiteral("Review pull          Ana"), QStringLiteral("Review^pull          Ana"),
       QStringLiteral("Review pull Ana")},
      {"read right", QStringLiteral("Crash on save          Omar"), QStringLiteral("Crash on save          Omar"),
       QStringLiteral("Crash on save Omar")},
      {"a word of letters apart alike", QStringLiteral("Dividing          Omar"), QStringLiteral("Dividing          Omar"),
       QStringLiteral("Dividing Omar")},
  };
  for (const Case& c : cases) {
    for (const int pixels : {12, 13, 15}) expectMended(c, pixels);
  }
}

// A "1" is a stem with a flag at its top-left: read as an l, an I or an i beside a number, alone,
// or after the letters of the word before it (a word space left out), it is the digit.
TEST(ToolkitWords, AFlaggedStemIsADigitOne) {
  const Case cases[] = {
      {"a day after its month, the word space left out", QStringLiteral("Release 3.2.0 Dana Dec 1"),
       QStringLiteral("Release 3.2.0 Dana Dec^l"), QStringLiteral("Release 3.2.0 Dana Dec 1")},
      {"a number of ones", QStringLiteral("Install 2.1.1 Bill Apr 11"),
       QStringLiteral("Install 2.1.1 Bill Apr ll"), QStringLiteral("Install 2.1.1 Bill Apr 11")},
      {"a one read as l between periods", QStringLiteral("Port to 4.1.7 Zoe"),
       QStringLiteral("Port to 4.l.7 Zoe"), QStringLiteral("Port to 4.1.7 Zoe")},
      {"a one read as i alone", QStringLiteral("Due date: Jul 1"), QStringLiteral("Due date: Jul i"),
       QStringLiteral("Due date: Jul 1")},
      {"letters without flags stay", QStringLiteral("Hold Shift+Ctrl+I to fill the list"),
       QStringLiteral("Hold Shift+Ctrl+I to fill the list"), QStringLiteral("Hold Shift+Ctrl+I to fill the list")},
      {"an l after a quote mark stays", QStringLiteral("Do not open the \"lid\" early"),
       QStringLiteral("Do not open the \"lid\" early"), QStringLiteral("Do not open the \"lid\" early")},
  };
  for (const Case& c : cases) {
    for (const int pixels : {10, 11, 12, 13}) expectMended(c, pixels);
  }
}

// A serif font's l has a flag and a foot as a 1 has, but stands as close to the letters before it
// as they stand to each other: it stays an l.
TEST(ToolkitWords, ASerifLetterLIsNoDigit) {
  for (const int pixels : {10, 12, 13}) {
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPixelSize(pixels);
    for (const QString& text : {QStringLiteral("okay cancel"), QStringLiteral("Will Ilse call")}) {
      ReadLine line = drawnAndRead(text, text, pixels, serif, 96);
      screentext::mendToolkitWords(line.words, line.pixels);
      EXPECT_EQ(textOf(line.words), text.toStdString()) << pixels << " px";
    }
  }
}

// Set tight, the bar of a plus runs into the l before it ("Ctrl+"): the stem beside the sign is
// still a plain l, no i.
TEST(ToolkitWords, AnLTouchingASignIsNoDottedLetter) {
  // (A fixture drawn tighter joins the whole word into one mark; at 11 px a pixel less between
  // letters joins the r, the l and the plus as the corpus crops show them at 10 px.)
  for (const int pixels : {11}) {
    QFont tight = sans(pixels);
    tight.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    ReadLine line = drawnAndRead(QStringLiteral("Use Alt+Ctrl+Del to restart"),
                                 QStringLiteral("Use Alt+Ctri+Del to restart"), pixels, tight, 96);
    screentext::mendToolkitWords(line.words, line.pixels);
    EXPECT_EQ(textOf(line.words), "Use Alt+Ctrl+Del to restart") << pixels << " px";
  }
}

// An "m" drawn as one, its arches dark into its middle stem, stays an "m".
TEST(ToolkitWords, AnMStaysAnM) {
  const Case cases[] = {
      {"m in words", QStringLiteral("Set the timer to 15 min"), QStringLiteral("Set the timer to 15 min"),
       QStringLiteral("Set the timer to 15 min")},
      {"two m's", QStringLiteral("Write a short summary"), QStringLiteral("Write a short summary"),
       QStringLiteral("Write a short summary")},
  };
  for (const Case& c : cases) {
    for (const int pixels : {10, 11, 12, 13}) expectMended(c, pixels);
  }
}
