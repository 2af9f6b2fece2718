// The named correction rules: each listed once, and each switch taking its rule out of a reading
// the rule mends.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QSet>

#include <functional>
#include <set>
#include <string>

#include "CorrectionFixture.h"
#include "DrawnText.h"
#include "screentext/CorrectionRules.h"
#include "screentext/ToolkitWords.h"

using namespace vm;
using namespace correction_test;
using screentext::CorrectionRule;
using screentext::CorrectionRuleOff;
using screentext::CorrectionRules;

namespace {

// One space between words makes a split or a join show in the string compared, as "Sav ed" against
// "Saved".
QString joined(const std::vector<Word>& words) { return texts(words).join(QLatin1Char(' ')); }

// "Waming:" alone, unsure: r and n touched.
QString rnAndM() {
  // The picture is blank and the word has no symbols, so only the spelling and the dictionary can
  // lead to "Warning". The dictionary holds the word without its colon.
  const ScreenTextCorrection correction(dictionary({"Warning"}), Line().image());
  return joined(correction.corrected({word("Waming:", kUnsure, {})}));
}

// "2,1" whose comma is a small cross: a bitmap font's period.
QString crossReadAsComma() {
  Line line;
  const QRect two = line.block(2, 5, 3);
  // Three columns by three rows, from row 11 to 13: the mark ends one row below the baseline at
  // row 12.
  const QRect mark = line.pattern(9, 11, {".#.", "###", ".#."});
  const QRect one = line.block(14, 4, 3);
  const ScreenTextCorrection correction(dictionary({}), line.image());
  // The comma's box is a column wider on each side than its ink, 8 to 12 around ink at 9 to 11,
  // and the period is offered as its alternative. The empty dictionary gives no word to lean on.
  return joined(correction.corrected(
      {word("2,1", kUnsure, {symbol("2", two), symbol(",", mark.adjusted(-1, 0, 1, 0), {"."}), symbol("1", one)})}));
}

// "/home" whose h was read "n" (the slash's top beside it).
QString ascenderReadWithout() {
  Line line;
  const QRect slash = line.pattern(1, 2, {"...#", "...#", "..#.", "..#.", "..#.", ".#..", ".#..", ".#..", "#...",
                                          "#...", "#..."});
  // From row 2 the block is 11 rows high, while the letters after it start at row 6 and are 7
  // high. That height is what tells "h" from the "n" read.
  const QRect letter = line.block(7, 5, 2);
  const QRect o = line.block(14, 5), m = line.block(21, 7), e = line.block(30, 5);
  const ScreenTextCorrection correction(dictionary({}), line.image());
  return joined(correction.corrected(
      {word("/nome", kUnsure,
            {symbol("/", slash), symbol("n", letter, {"h"}), symbol("o", o), symbol("m", m), symbol("e", e)})}));
}

// "Sav ed 12 files to": a gap inside "Saved" narrower than the word spaces.
QString wordSplitAtAGap() {
  Line line;
  // Blank columns between the blocks: 3 between "Sav" and "ed" (16 to 18), 5 between each of the
  // other neighbours. Moving a block changes which gap counts as narrow.
  const QRect sav = line.block(2, 14), ed = line.block(19, 9), twelve = line.block(33, 8, 3),
              files = line.block(46, 16, 2), to = line.block(67, 7, 3);
  const ScreenTextCorrection correction(dictionary({"Saved"}), line.image());
  return joined(correction.corrected({{"Sav", kUnsure, QRectF(sav), {}},
                                      {"ed", kUnsure, QRectF(ed), {}},
                                      {"12", kSure, QRectF(twelve), {}},
                                      {"files", kSure, QRectF(files), {}},
                                      {"to", kSure, QRectF(to), {}}}));
}

// "HomeNet_5G" drawn at 12 px and read with its underscore as a word space.
QString underscoreReadAsASpace() {
  const QString drawn = QStringLiteral("HomeNet_5G");
  const QFont font = recognition_test::sans(12);
  const QFontMetricsF metrics(font);
  // Four pixels are left on each side of the text, matching the origin's x of 4.
  QImage pixels(int(metrics.horizontalAdvance(drawn)) + 8, 24, QImage::Format_Grayscale8);
  pixels.fill(255);
  const QPointF origin(4, 18);
  {
    // The painter's block closes before the pixels are read below.
    QPainter p(&pixels);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(origin, drawn);
  }
  std::vector<Word> words(2);
  for (qsizetype i = 0; i < drawn.size(); ++i) {
    // The underscore gets no symbol, but its advance still counts in the places of "5" and "G", so
    // the boxes leave its room empty over the drawn bar.
    if (drawn[i] == QLatin1Char('_')) continue;
    Word& w = words[i < drawn.indexOf(QLatin1Char('_')) ? 0 : 1];
    Symbol s{QString(drawn[i]), metrics.tightBoundingRect(drawn.mid(i, 1)).translated(origin + QPointF(metrics.horizontalAdvance(drawn.left(i)), 0)), {}, 96};
    w.text += s.text;
    w.box |= s.box;
    w.confidence = 96;
    w.symbols.push_back(s);
  }
  screentext::mendToolkitWords(words, pixels);
  return joined(words);
}

}  // namespace

TEST(CorrectionRules, EachRuleIsListedOnceByAName) {
  std::set<std::string> names;
  int at = 0;
  for (const auto& info : CorrectionRules::all()) {
    // Entries must stand in the order of the enum's values, counted from 0.
    EXPECT_EQ(int(info.rule), at++) << info.name;
    EXPECT_TRUE(names.insert(info.name).second) << "named twice: " << info.name;
    EXPECT_NE(std::string(info.mends), "") << info.name;
    EXPECT_EQ(CorrectionRules::named(QString::fromLatin1(info.name)), info.rule) << info.name;
    EXPECT_TRUE(CorrectionRules::on(info.rule)) << "off by default: " << info.name;
  }
  // Fails when a rule is added to the enum before Count without an entry in the list.
  EXPECT_EQ(at, int(CorrectionRule::Count));
  EXPECT_EQ(CorrectionRules::named(QStringLiteral("no-such-rule")), std::nullopt);
}

// With its rule off a misreading stays as read; on again, it is mended again.
TEST(CorrectionRules, ASwitchedOffRuleLeavesTheMisreadingItMends) {
  const struct Case {
    CorrectionRule rule;
    // Called anew for each reading, so the correction runs under the switches as they are at that
    // moment.
    std::function<QString()> read;
    const char* mended;
    const char* asRead;
  } cases[] = {
      {CorrectionRule::RnMSpellings, rnAndM, "Warning:", "Waming:"},
      {CorrectionRule::CommaPeriods, crossReadAsComma, "2.1", "2,1"},
      {CorrectionRule::AscenderLetters, ascenderReadWithout, "/home", "/nome"},
      {CorrectionRule::WordJoins, wordSplitAtAGap, "Saved 12 files to", "Sav ed 12 files to"},
      {CorrectionRule::WordUnderscores, underscoreReadAsASpace, "HomeNet_5G", "HomeNet 5G"},
  };
  for (const Case& c : cases) {
    const char* name = CorrectionRules::infoOf(c.rule).name;
    EXPECT_EQ(c.read(), QString::fromLatin1(c.mended)) << name << " on";
    {
      // Holds the rule off until this block ends; the last reading below relies on that.
      const CorrectionRuleOff off(c.rule);
      EXPECT_EQ(c.read(), QString::fromLatin1(c.asRead)) << name << " off";
      // Its own rule alone is off.
      for (const auto& other : CorrectionRules::all()) {
        EXPECT_EQ(CorrectionRules::on(other.rule), other.rule != c.rule) << other.name;
      }
    }
    EXPECT_EQ(c.read(), QString::fromLatin1(c.mended)) << name << " on again";
  }
}
