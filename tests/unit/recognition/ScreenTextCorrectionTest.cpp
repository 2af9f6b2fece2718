// Mending unsure words of text hinted to whole pixels, against a line drawn here pixel by pixel.
#include <gtest/gtest.h>

#include <QSet>

#include <map>

#include "CorrectionFixture.h"
#include "screentext/ScreenTextCorrection.h"

using namespace vm;
using namespace correction_test;


TEST(ScreenTextCorrection, SpellsAnUnsureNonWordWithRnForMOnlyWhenThatMakesOneWord) {
  // Letters only, no pixels needed: the words stand alone.
  const auto isWord = dictionary({"Warning", "temporary", "modem", "modern", "rnain", "Qt", "morn", "rnom", "rn"});
  struct Case {
    const char* read;
    double confidence;
    const char* expected;
  } cases[] = {
      {"Waming:", kUnsure, "Warning:"},   // r and n touched: an m
      {"(Waming)", kUnsure, "(Warning)"},  // punctuation around stays
      {"ternporary", kUnsure, "temporary"},  // and the other way round
      {"Waming:", kSure, "Waming:"},       // the recognizer is sure: kept
      {"modem", kUnsure, "modem"},         // already a word: never rewritten
      {"main.cpp", kUnsure, "main.cpp"},   // not letters only (a file name): kept, though
                                           // "rnain" is in this dictionary
      {"Qt6", kUnsure, "Qt6"},
      {"1,000", kUnsure, "1,000"},
      {"Marta", kUnsure, "Marta"},         // a name: no spelling of it is a word
      {"mom", kUnsure, "mom"},             // "rnom" and "morn": no telling which
      {"-m", kUnsure, "-m"},               // a lone m ("free -m"): nothing to tell by
  };
  const ScreenTextCorrection correction(isWord, Line().image());
  for (const auto& c : cases) {
    const auto result = correction.corrected({word(c.read, c.confidence, {})});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].text, c.expected) << c.read;
  }
}

TEST(ScreenTextCorrection, JoinsAWordSplitAtAGapClearlyNarrowerThanTheLinesWordSpaces) {
  // "Sav ed 12 files": glyph gaps of 1 px inside words, word spaces of 5 px, and a 3 px gap
  // inside "Saved". The symbols are not needed: each word is one block of ink here.
  Line line;
  const QRect sav = line.block(2, 14), ed = line.block(19, 9), twelve = line.block(33, 8, 3),
              files = line.block(46, 16, 2), to = line.block(67, 7, 3);
  auto words = [&](double confidence, const char* first, const char* second) {
    return std::vector<Word>{{first, confidence, QRectF(sav), {}},
                             {second, confidence, QRectF(ed), {}},
                             {"12", kSure, QRectF(twelve), {}},
                             {"files", kSure, QRectF(files), {}},
                             {"to", kSure, QRectF(to), {}}};
  };
  const auto isWord = dictionary({"Saved", "into"});
  const ScreenTextCorrection correction(isWord, line.image());
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "Sav", "ed"))),
            QStringList({"Saved", "12", "files", "to"}));
  // Sure words, or two that together are no word, stay apart.
  EXPECT_EQ(texts(correction.corrected(words(kSure, "Sav", "ed"))).size(), 5);
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "Sav", "ing"))).size(), 5);
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "Sav", "ed:3"))).size(), 5);

  // The same gap as the others ("in to" set with even spaces) is a word space: kept.
  Line even;
  const QRect in = even.block(2, 6), t = even.block(13, 7), a = even.block(25, 5), b = even.block(35, 5);
  const ScreenTextCorrection evenCorrection(isWord, even.image());
  const std::vector<Word> inTo = {{"in", kUnsure, QRectF(in), {}},
                                  {"to", kUnsure, QRectF(t), {}},
                                  {"a", kSure, QRectF(a), {}},
                                  {"b", kSure, QRectF(b), {}}};
  EXPECT_EQ(texts(evenCorrection.corrected(inTo)), QStringList({"in", "to", "a", "b"}));
  // Pieces of a path the dictionary cannot judge join on the gap alone; a path after a word
  // starts with its slash and stays apart.
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "/home/hu", "go/shared"))),
            QStringList({"/home/hugo/shared", "12", "files", "to"}));
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "see", "/home"))).size(), 5);
  EXPECT_EQ(texts(correction.corrected(words(kUnsure, "Sav1", "ed"))).size(), 5);

  // With one other gap only there is nothing to compare with.
  const auto threeWords = words(kUnsure, "Sav", "ed");
  EXPECT_EQ(texts(correction.corrected({threeWords[0], threeWords[1], threeWords[2]})),
            QStringList({"Sav", "ed", "12"}));
}

TEST(ScreenTextCorrection, ReadsACommaAsAPeriodWhenItsMarkIsAPeriodsShape) {
  // "2,1" in digits 3 px above the baseline: the mark between them is drawn per case. Read as one
  // sign (over the mark and a pixel beside it) or, the recognizer sure of it, as a comma's and a
  // period's symbols over the one mark ("192.0,.2.77").
  struct Case {
    const char* name;
    std::initializer_list<const char*> mark;
    const char* read;
    QStringList alternatives;
    double confidence;
    const char* expected;
  } cases[] = {
      {"a small cross", {".#.", "###", ".#."}, ",", {"."}, kUnsure, "2.1"},
      {"a square", {"##", "##"}, ",", {"."}, kUnsure, "2.1"},
      {"a comma with its tail to the left", {".#", ".#", "#."}, ",", {"."}, kUnsure, "2,1"},
      {"a comma one pixel wide", {"#", "#", "#"}, ",", {"."}, kUnsure, "2,1"},
      {"a comma as wide as tall", {"##", "#."}, ",", {"."}, kUnsure, "2,1"},
      {"a cross the recognizer never took for a period", {".#.", "###", ".#."}, ",", {";"}, kUnsure, "2,1"},
      {"a cross in a sure word", {".#.", "###", ".#."}, ",", {"."}, kSure, "2,1"},
      {"a dot a pixel wide read as a comma and a period", {"#", "#"}, ",.", {}, kSure, "2.1"},
      {"a square dot read as a period and a comma", {"##", "##"}, ".,", {}, kSure, "2.1"},
      {"a comma read as a comma and a period", {".#", ".#", "#."}, ",.", {}, kSure, "2,.1"},
  };
  for (const auto& c : cases) {
    Line line;
    const QRect two = line.block(2, 5, 3);
    const QRect mark = line.pattern(9, 11, c.mark);
    const QRect one = line.block(14, 4, 3);
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const QString read = QString::fromLatin1(c.read);
    std::vector<Symbol> symbols = {symbol("2", two)};
    if (read.size() == 1) {
      symbols.push_back(symbol(read, mark.adjusted(-1, 0, 1, 0), c.alternatives));
    } else {
      symbols.push_back(symbol(read.left(1), mark.adjusted(-1, 0, 0, 0)));
      symbols.push_back(symbol(read.mid(1), mark.adjusted(0, 0, 1, 0)));
    }
    symbols.push_back(symbol("1", one));
    const auto result = correction.corrected({word(QStringLiteral("2") + read + QStringLiteral("1"), c.confidence, symbols)});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].text, c.expected) << c.name;
  }
}

TEST(ScreenTextCorrection, ReadsASemicolonAsAColonWhenItsTwoDotsAreAlike) {
  // "E;" after a capital: the mark's two parts drawn per case, the upper one at rows 6-7.
  struct Case {
    const char* name;
    std::initializer_list<const char*> lower;
    QStringList alternatives;
    const char* expected;
  } cases[] = {
      {"two equal dots", {"#", "#"}, {":"}, "E:"},
      {"a lower mark with a tail", {".#", ".#", "#."}, {":"}, "E;"},
      {"two equal dots the recognizer never took for a colon", {"#", "#"}, {}, "E;"},
  };
  for (const auto& c : cases) {
    Line line;
    const QRect e = line.block(2, 5, 3);
    QRect mark = line.pattern(10, 6, {"#", "#"});
    mark |= line.pattern(c.lower.begin()[0][1] ? 9 : 10, 11, c.lower);
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const auto result = correction.corrected(
        {word("E;", kUnsure, {symbol("E", e), symbol(";", mark, c.alternatives)})});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].text, c.expected) << c.name;
  }
}

TEST(ScreenTextCorrection, GivesALetterItsAscenderWhenItsOwnStrokeRisesAboveTheXHeight) {
  // "/nome": a slash, then a letter read as "n" whose glyph is drawn per case, then "ome".
  struct Case {
    const char* name;
    int letterTop;
    QStringList alternatives;
    double confidence;
    const char* expected;
  } cases[] = {
      {"an h", 2, {"h"}, kUnsure, "/home"},
      {"an n", 6, {"h"}, kUnsure, "/nome"},
      {"an h the recognizer gave no other reading", 2, {}, kUnsure, "/nome"},
      {"an h not considered at all", 2, {"N"}, kUnsure, "/nome"},
      {"an h in a sure word", 2, {"h"}, kSure, "/nome"},
  };
  for (const auto& c : cases) {
    Line line;
    const QRect slash = line.pattern(1, 2, {"...#", "...#", "..#.", "..#.", "..#.", ".#..", ".#..", ".#..",
                                           "#...", "#...", "#..."});
    const QRect letter = line.block(7, 5, c.letterTop);
    const QRect o = line.block(14, 5), m = line.block(21, 7), e = line.block(30, 5);
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const auto result = correction.corrected({word(
        "/nome", c.confidence,
        {symbol("/", slash), symbol("n", letter, c.alternatives), symbol("o", o), symbol("m", m), symbol("e", e)})});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].text, c.expected) << c.name;
  }
}

TEST(ScreenTextCorrection, LeavesSymbolsAloneWhenGlyphsTouchAndTheirCountDiffers) {
  // The letter read as "n" touches the "o": four glyphs for five symbols, no telling which is
  // which, so the tall glyph is not taken for the n.
  Line line;
  const QRect slash = line.block(1, 2, 2);
  const QRect letterAndO = line.block(5, 12, 2);
  const QRect m = line.block(19, 7), e = line.block(28, 5);
  const ScreenTextCorrection correction(dictionary({}), line.image());
  const auto result = correction.corrected(
      {word("/nome", kUnsure,
            {symbol("/", slash), symbol("n", letterAndO.adjusted(0, 0, -6, 0), {"h"}),
             symbol("o", letterAndO.adjusted(6, 0, 0, 0)), symbol("m", m), symbol("e", e)})});
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].text, "/nome");
}

TEST(ScreenTextCorrection, OffersAWordsTouchingCapitalsCutApartAtEachPlaceInTheirMiddleThird) {
  // "of GB sum": "G" and "B" (capitals, rows 5-12) touch and make one glyph 12 px wide.
  Line line;
  const QRect o = line.block(2, 5), f = line.block(8, 4, 2);
  const QRect gb = line.block(20, 6, 5) | line.block(26, 6, 5);
  for (int left : {38, 45, 52}) line.block(left, 5);
  const ScreenTextCorrection correction(dictionary({}), line.image());
  const auto splits = correction.splitsOf({"@", kUnsure, QRectF(gb), {}});
  // Cuts before columns 24..28 of the glyph's 20..31.
  ASSERT_EQ(splits.size(), 5u);
  for (size_t i = 0; i < splits.size(); ++i) {
    const QImage& split = splits[i];
    const int cut = 24 + int(i);
    ASSERT_EQ(split.size(), line.image().size() + QSize(1, 0));
    for (int y = 0; y < split.height(); ++y) {
      EXPECT_EQ(split.constScanLine(y)[cut], 255) << "cut " << cut << " row " << y;
      for (int x = 0; x < line.image().width(); ++x) {
        const int at = x < cut ? x : x + 1;
        ASSERT_EQ(split.constScanLine(y)[at], line.image().constScanLine(y)[x]) << x << "," << y;
      }
    }
  }
  // Nothing to cut: a word of one capital, or of a letter as wide as "m" but only x-high.
  EXPECT_TRUE(correction.splitsOf({"o", kUnsure, QRectF(o), {}}).empty());
  EXPECT_TRUE(correction.splitsOf({"f", kUnsure, QRectF(f), {}}).empty());
  Line small;
  small.block(2, 5, 2);
  const QRect m = small.block(10, 11);
  small.block(24, 5);
  EXPECT_TRUE(ScreenTextCorrection(dictionary({}), small.image()).splitsOf({"m", kUnsure, QRectF(m), {}}).empty());
}

TEST(ScreenTextCorrection, GivesALetterWhoseCapitalIsTheSameShapeTheCaseItsHeightShows) {
  // "size" / "Size" alone: only the first letter's height tells its case.
  struct Case {
    const char* read;
    int firstTop;  // 3: as high as the capitals; 6: x-high
    double confidence;
    const char* expected;
    int faintFrom = 0;  // its faint (antialiased) ink above its ink starts at this row; 0: none
  };
  const Case cases[] = {
      {"size", 3, kUnsure, "Size"},
      {"Size", 6, kUnsure, "size"},
      {"size", 6, kUnsure, "size"},
      {"Size", 3, kUnsure, "Size"},
      {"size", 3, kSure, "size"},  // a sure word stays as read
      // A capital whose top rows are faint: its faint ink shows its height.
      {"Size", 5, kUnsure, "size"},
      {"Size", 5, kUnsure, "Size", 3},
  };
  for (const Case& c : cases) {
    Line line;
    if (c.faintFrom > 0) line.pattern(2, c.faintFrom, {"+++++", "+++++"});
    const QRect first = line.block(2, 5, c.firstTop);
    const QRect i = line.block(9, 2) | line.pattern(9, 3, {"##"});
    const QRect z = line.block(13, 5), e = line.block(20, 5);
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const QString read = QString::fromLatin1(c.read);
    const auto result = correction.corrected({word(read, c.confidence,
                                                   {symbol(read.left(1), first), symbol("i", i), symbol("z", z), symbol("e", e)})});
    EXPECT_EQ(texts(result), QStringList({c.expected})) << c.read << " top " << c.firstTop << " faint from " << c.faintFrom;
  }
  // Capitals only: no x-height to tell by.
  Line capitals;
  const QRect s1 = capitals.block(2, 5, 3), o = capitals.block(9, 5, 3), s2 = capitals.block(16, 5, 3);
  EXPECT_EQ(texts(ScreenTextCorrection(dictionary({}), capitals.image())
                      .corrected({word("SOS", kUnsure, {symbol("S", s1), symbol("O", o), symbol("S", s2)})})),
            QStringList({"SOS"}));
}

TEST(ScreenTextCorrection, TellsALineOfOneMarkedZeroByItsShape) {
  // A line of one glyph from row 3 to the baseline (row 12): a zero with a slash or a dot inside is
  // one; a hollow ring (an O), an 8 (its strokes meet its sides at its waist) and a window icon (a
  // square frame around a bar) are not.
  struct Case {
    const char* name;
    std::vector<const char*> rows;
    bool zero;
  };
  const Case cases[] = {
      {"a slashed zero", {".###.", "#...#", "#...#", "#..##", "#.#.#", "##..#", "#...#", "#...#", "#...#", ".###."}, true},
      {"a dotted zero", {".###.", "#...#", "#...#", "#...#", "#.#.#", "#...#", "#...#", "#...#", "#...#", ".###."}, true},
      {"a hollow ring", {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, false},
      {"an eight", {".###.", "#...#", "#...#", "#...#", ".###.", "#...#", "#...#", "#...#", "#...#", ".###."}, false},
      {"a square icon", {"#####", "#...#", "#...#", "#...#", "#.#.#", "#...#", "#...#", "#...#", "#...#", "#####"}, false},
  };
  for (const Case& c : cases) {
    Line line(20);
    int y = 3;
    for (const char* row : c.rows) line.pattern(5, y++, {row});
    EXPECT_EQ(ScreenTextCorrection(dictionary({}), line.image()).aloneAMarkedZero(), c.zero) << c.name;
  }
}
