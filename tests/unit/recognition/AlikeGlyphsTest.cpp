// Glyphs of proportional text with the same pixels, across a screen, hold the same sign: a table of
// sizes and addresses in a Java window, and the vote itself on glyphs made up for it.
#include <gtest/gtest.h>

#include "ScreenCrops.h"
#include "screentext/AlikeGlyphs.h"
#include "screentext/CorrectionRules.h"

using namespace vm;
using recognition_test::holds;
using recognition_test::joined;
using recognition_test::linesReadIn;
using screentext::CorrectionRule;
using screentext::CorrectionRuleOff;
using screentext::GlyphInk;
using screentext::GlyphLine;

namespace {

// A glyph of `width` × 8 pixels, full ink in a pattern told by `seed`.
GlyphInk inkOf(int seed, int width = 6) {
  GlyphInk ink{width, 8, std::vector<uint8_t>(size_t(width * 8), 0)};
  for (size_t i = 0; i < ink.ink.size(); ++i) {
    if ((i * 7 + size_t(seed) * 13) % 5 < 2) ink.ink[i] = 255;
  }
  return ink;
}

// One line of one word per glyph, each word the glyph's sign alone.
GlyphLine lineOf(const std::vector<std::pair<GlyphInk, QString>>& glyphs) {
  GlyphLine line;
  for (const auto& [ink, sign] : glyphs) {
    line.glyphs.push_back({ink, sign, int(line.asRead.size()), 0});
    line.asRead.append(sign);
  }
  line.words = line.asRead;
  return line;
}

}  // namespace

// Swing's Metal look, DejaVu Sans 12 px: "458G" read "4586" beside "16G", "2.0G" and "32G", and a
// period after "10" read as a comma beside the other addresses' periods.
TEST(AlikeGlyphs, AGlyphReadOtherwiseThanMostWithItsPixelsTakesTheirSign) {
  const char* file = "swing-metal-table.png";
  const std::initializer_list<const char*> rows = {"db-main 198.51.100.4 5432 458G $312.00",
                                                   "mail@relay 10.0.0.12 25 2.0G $0.99"};
  const QStringList texts = linesReadIn(file);
  for (const char* row : rows) EXPECT_TRUE(holds(texts, row)) << row << " in " << joined(texts).toStdString();
  const CorrectionRuleOff off(CorrectionRule::AlikeGlyphs);
  const QStringList asRead = linesReadIn(file);
  for (const char* row : rows) EXPECT_FALSE(holds(asRead, row)) << row;
}

TEST(AlikeGlyphs, TheVoteNeedsMostOfEnoughGlyphsAndSignsOfOneKind) {
  const GlyphInk g = inkOf(1), other = inkOf(2), narrow = inkOf(1, 5);
  GlyphInk edge = g;
  edge.ink[0] = uint8_t(edge.ink[0] > 128 ? edge.ink[0] - 60 : edge.ink[0] + 60);
  struct Case {
    const char* name;
    std::vector<std::pair<GlyphInk, QString>> glyphs;
    QString settled;  // the line's words after the vote, one space apart
  };
  const Case cases[] = {
      {"three of four read G", {{g, "G"}, {g, "6"}, {g, "G"}, {g, "G"}}, "G G G G"},
      {"an antialiased edge apart", {{g, "G"}, {edge, "6"}, {g, "G"}}, "G G G"},
      {"two against one of three", {{g, "G"}, {g, "G"}, {g, "6"}}, "G G G"},
      {"two glyphs are too few", {{g, "G"}, {g, "6"}}, "G 6"},
      {"a tie stays", {{g, "G"}, {g, "G"}, {g, "6"}, {g, "6"}}, "G G 6 6"},
      {"other pixels do not vote", {{other, "G"}, {other, "G"}, {g, "6"}, {narrow, "G"}}, "G G 6 G"},
      // A font may draw "I" and "l", or "O" and "0", alike: each stays as read.
      {"I and l", {{g, "l"}, {g, "l"}, {g, "l"}, {g, "I"}}, "l l l I"},
      {"O and 0", {{g, "0"}, {g, "0"}, {g, "O"}}, "0 0 O"},
      // A comma or a period takes only the other's sign; letters never become either.
      {"a comma among periods", {{g, "."}, {g, "."}, {g, ","}}, ". . ."},
      {"a letter among periods", {{g, "."}, {g, "."}, {g, "o"}}, ". . o"},
  };
  for (const Case& c : cases) {
    GlyphLine line = lineOf(c.glyphs);
    screentext::settleAlikeGlyphs({&line});
    const QString text = screentext::withSettledWords(line.asRead.join(QLatin1Char(' ')), line);
    EXPECT_EQ(text, c.settled) << c.name;
  }
}

// The line's text is rewritten only where its words are still those the glyphs were taken from.
TEST(AlikeGlyphs, ALineRespelledSinceKeepsItsText) {
  const GlyphInk g = inkOf(1);
  GlyphLine line = lineOf({{g, "G"}, {g, "G"}, {g, "6"}});
  screentext::settleAlikeGlyphs({&line});
  EXPECT_EQ(screentext::withSettledWords(QStringLiteral("G G 6"), line), QStringLiteral("G G G"));
  EXPECT_EQ(screentext::withSettledWords(QStringLiteral("G G b"), line), QStringLiteral("G G b"));
}
