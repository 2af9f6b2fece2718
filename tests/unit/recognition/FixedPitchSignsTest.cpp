// The signs a fixed-pitch line's cells decide by their shapes, against a line drawn here pixel by
// pixel.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "FixedPitchDrawing.h"
#include "screentext/CorrectionRules.h"
#include "screentext/ScreenTextCorrection.h"

using namespace vm;
using namespace correction_test;
using namespace fixed_pitch_test;

TEST(ScreenTextCorrection, ReadsSignsThatChangeMeaningByTheirCellsShape) {
  // Glyphs of a bitmap font from the capitals' top (row 3) to the baseline (row 12) or below it,
  // between x-high o's: the sign the glyph's shape tells, whatever the recognizer read there.
  const std::vector<const char*> dollarWithin = {"..#..", ".####", "#.#..", "#.#..", ".###.", "..#.#", "..#.#", "####.", "..#..", "..#.."};
  const std::vector<const char*> t = {".#...", ".#...", ".#...", "####.", ".#...", ".#...", ".#...", ".#...", ".#..#", "..##."};
  const std::vector<const char*> plus = {"..#..", "..#..", "..#..", "..#..", "#####", "..#..", "..#..", "..#..", "..#..", "..#.."};
  const std::vector<const char*> semicolon = {".....", ".....", ".....", "..##.", "..##.", ".....", ".....", ".....", "..##.", "..#..", ".#..."};
  const std::vector<const char*> lowColon = {".....", ".....", ".....", "..##.", "..##.", ".....", ".....", ".....", ".....", "..##.", "..##."};
  const std::vector<const char*> capitalG = {".###.", "#...#", "#....", "#....", "#....", "#..##", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> six = {"..##.", ".#...", "#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#", ".###."};
  // An antialiased G whose bar meets its side in faint pixels only: no ink closes a bowl.
  const std::vector<const char*> faintBarG = {".###.", "#...#", "#....", "#....", "#....", "#++##", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> closingBrace = {"##...", "..#..", "..#..", "..#..", "..#..", "...##", "..#..", "..#..", "..#..", "..#..", "##..."};
  const std::vector<const char*> openingBrace = {"...##", "..#..", "..#..", "..#..", "..#..", "##...", "..#..", "..#..", "..#..", "..#..", "...##"};
  // A brace of ten rows, its point a row above the middle (Terminus at 14 px).
  const std::vector<const char*> evenBrace = {"##..", "..#.", "..#.", "..#.", "...#", "..#.", "..#.", "..#.", "..#.", "##.."};
  const std::vector<const char*> three = {".###.", "#...#", "....#", "....#", "..##.", "....#", "....#", "....#", "#...#", ".###."};
  const std::vector<const char*> question = {".###.", "#...#", "....#", "...#.", "..#..", "..#..", ".....", ".....", "..#..", "..#.."};
  const std::vector<const char*> two = {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#....", "#....", "#....", "#####"};
  // Ticks high in the cell: leaning down to the right (a thin one's ends only faint), upright,
  // leaning the other way.
  const std::vector<const char*> backtick = {"#....", ".#...", "..#.."};
  const std::vector<const char*> thinBacktick = {"+....", ".#...", "..#..", "...+."};
  const std::vector<const char*> upright = {"..#..", "..#..", "..#.."};
  const std::vector<const char*> acute = {"...#.", "..#..", ".#..."};
  // An equals sign as low as a small font sets it: two alike bars, the lower by the baseline.
  const std::vector<const char*> lowEquals = {".....", ".....", ".....", ".....", ".....", ".....", "#####", ".....", "#####"};
  // An equals sign of two close bars, antialiased alike at their left ends: not mirrored, as flat
  // as a tilde's wave, but stacked.
  const std::vector<const char*> closeEquals = {".....", ".....", ".....", ".....", "+####", ".....", "+####"};
  // A zero cut in two by a slash from its upper right to its lower left, and an at sign whose ring
  // opens where its inner bowl's stroke runs out.
  const std::vector<const char*> slashedZero = {".###.", "#...#", "#...#", "#..##", "#.#.#",
                                                "#.#.#", "##..#", "#...#", "#...#", ".###."};
  const std::vector<const char*> atSign = {".###.", "#...#", "#.###", "##.##", "##.##",
                                           "#.###", "#....", "#....", "#...#", ".###."};
  // A serifed el: an arm to the left at its top alone; a closing bracket has one at its foot too.
  const std::vector<const char*> serifedEl = {"###..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};
  const std::vector<const char*> footedEl = {"###..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..###"};
  // A bitmap font's quote, a wedge three pixels wide at its top, and a double quote whose ticks touch.
  const std::vector<const char*> wedge = {".###.", ".###.", "..#.."};
  const std::vector<const char*> touchingTicks = {".###.", ".#.#.", ".#.#."};
  // Two ticks a column wide each that touch, with faint edges (an antialiased double quote at
  // 10 px), and a bitmap font's single tick two pixels wide.
  const std::vector<const char*> softTouchingTicks = {"##+", "##+", "##+"};
  const std::vector<const char*> wideTick = {"##", "##", "##"};
  // An opening parenthesis from the line's top to below the baseline, and a capital C on it.
  const std::vector<const char*> openingParenthesis = {"..##", ".#..", "#...", "#...", "#...", "#...", "#...", "#...", "#...", ".#..", "..##"};
  const std::vector<const char*> roundC = {".###.", "#...#", "#....", "#....", "#....", "#....", "#....", "#....", "#...#", ".###."};
  // A backtick two pixels wide, as narrow as an upright tick.
  const std::vector<const char*> narrowBacktick = {"#.", "##", ".#"};
  // A backtick of strokes two pixels thick, as wide as it is tall (a large font's), and a tilde
  // whose wave leans down to the right over the same rows but is twice as wide.
  const std::vector<const char*> thickBacktick = {"##..", ".##.", "..##"};
  const std::vector<const char*> wideTilde = {".##...", "#..#.#", "....#."};
  // A backtick drawn as a short flat bar at the capitals' top (a bitmap font's).
  const std::vector<const char*> flatBacktick = {"###"};
  // A caret high in the cell; an asterisk whose lower arms part as a caret's legs do, and an "A"
  // on the baseline.
  const std::vector<const char*> caret = {"..#..", ".#.#.", "#...#"};
  // A caret set lower, from the x-height's top down to its middle row (Oxygen Mono at 12 px).
  const std::vector<const char*> lowCaret = {"..#..", ".#.#.", ".#.#.", "#...#", "#...#"};
  // A caret whose legs part in a row where a grey pixel ('*', ink but not dark) still joins them.
  const std::vector<const char*> greyJoinCaret = {"..#..", ".###.", "##*##", "#...#"};
  const std::vector<const char*> asterisk = {"..#..", "..#..", "#####", ".#.#.", "#...#"};
  const std::vector<const char*> capitalA = {"..#..", ".#.#.", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "#...#"};
  // A tilde so flat that its ink is a bar, its faint edges rising on the left and falling on the
  // right; an antialiased hyphen's faint rows lie along all of it.
  const std::vector<const char*> flatTilde = {".....", ".....", ".....", ".....", ".+...", "####.", "...+."};
  const std::vector<const char*> softHyphen = {".....", ".....", ".....", ".....", "++++.", "####.", "++++."};
  // A capital I's bars reach out alike on both sides; a one's flag and an el's arm to the left alone.
  const std::vector<const char*> capitalI = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
  const std::vector<const char*> one = {"..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
  struct Case {
    const char* name;
    const std::vector<const char*>& glyph;
    const char* read;
    const char* sign;
    int top = 3;  // the glyph's top row; the o's around it stand from row 6 to 12
  };
  const Case cases[] = {
      // A lone brace read as a digit or a hash; a 3 stays (its side reaches out on many rows).
      {"a closing brace read 3", closingBrace, "3", "}"},
      {"an opening brace read #", openingBrace, "#", "{"},
      {"a closing brace of ten rows read 3", evenBrace, "3", "}"},
      {"a 3", three, "3", "3"},
      // A question mark read as a digit: a dot below; a 2 is one mark.
      {"a question mark read 2", question, "2", "?"},
      {"a 2", two, "2", "2"},
      // A prompt's "$" whose stroke stays inside its box, read as a root prompt's "#" or a letter.
      {"a dollar sign read t", dollarWithin, "t", "$"},
      {"a dollar sign read #", dollarWithin, "#", "$"},
      {"a t: its foot is its hook", t, "t", "t"},
      {"a plus: no S between its stubs", plus, "t", "t"},
      // A semicolon's tail below the baseline, read as a colon or an "s"; a small font's colon
      // whose lower dot reaches a row below the baseline stays a colon.
      {"a semicolon read :", semicolon, ":", ";"},
      {"a semicolon read s", semicolon, "s", ";"},
      {"a colon a row low", lowColon, ":", ":"},
      // A G whose bar stands apart from its side, read as a 6; a 6 whose bowl meets its side only
      // at a corner stays.
      {"a G read 6", capitalG, "6", "G"},
      {"a 6", six, "6", "6"},
      {"a G whose bar meets its side in faint pixels read 6", faintBarG, "6", "G"},
      // A backtick read as a tilde or a quote; an upright tick and an acute stay as read.
      {"a backtick read ~", backtick, "~", "`"},
      {"a thin backtick read '", thinBacktick, "'", "`"},
      {"an upright tick", upright, "'", "'"},
      {"an acute", acute, "'", "'"},
      // Two alike bars are no colon, however low.
      {"an equals sign set low", lowEquals, "=", "="},
      {"an equals sign of close bars", closeEquals, "=", "="},
      // An el read as a closing bracket; an el with a foot (no bracket either) stays as read.
      {"a serifed el read ]", serifedEl, "]", "l"},
      {"an el with a foot read ]", footedEl, "]", "]"},
      // A slashed zero read as an at sign; an at sign stays.
      {"a slashed zero read @", slashedZero, "@", "0"},
      {"an at sign", atSign, "@", "@"},
      // A parenthesis read as a C; a C stays.
      {"an opening parenthesis read C", openingParenthesis, "C", "("},
      {"a C", roundC, "C", "C"},
      // One tick read as a double quote; two that touch stay one.
      {"a wedge read as a double quote", wedge, "\"", "'"},
      {"touching ticks read as a double quote", touchingTicks, "\"", "\""},
      {"antialiased touching ticks read as a double quote", softTouchingTicks, "\"", "\""},
      {"a bitmap tick two pixels wide read as a double quote", wideTick, "\"", "'"},
      // A backtick as narrow as a quote read as an asterisk: its lean tells, not its width.
      {"a narrow backtick read *", narrowBacktick, "*", "`"},
      {"a thick backtick read as an opening quote", thickBacktick, "\u2018", "`"},
      {"a tilde", wideTilde, "~", "~"},
      // A flat bar at the line's top read as a quote or a degree sign; lower, it stays as read.
      {"a flat backtick read as an opening double quote", flatBacktick, "\u201C", "`"},
      {"a flat backtick read as a degree sign", flatBacktick, "\u00B0", "`"},
      {"a flat bar at the x-height's middle read as a quote", flatBacktick, "'", "'", 8},
      // A caret read as an asterisk or a capital; an asterisk and an "A" stay as read.
      {"a caret read *", caret, "*", "^"},
      {"a caret read A", caret, "A", "^"},
      {"a caret down to the x-height's middle read 4", lowCaret, "4", "^", 5},
      {"a caret whose legs part in grey read *", greyJoinCaret, "*", "^"},
      {"an asterisk", asterisk, "*", "*"},
      {"an A", capitalA, "A", "A"},
      // A flat tilde read as a hyphen; a hyphen stays.
      {"a flat tilde read -", flatTilde, "-", "~"},
      {"an antialiased hyphen", softHyphen, "-", "-"},
      // A capital I read as a one or an el; a one and an el with a foot stay as read.
      {"a capital I read 1", capitalI, "1", "I"},
      {"a capital I read l", capitalI, "l", "I"},
      {"a one with a foot", one, "1", "1"},
      {"an el with a foot", footedEl, "l", "l"},
  };
  const std::vector<const char*> o = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  for (const Case& c : cases) {
    Line line(60);
    const auto cells = drawGlyphRows(line, {&o, &o, &c.glyph, &o, &o, &o, &o}, [&c](size_t k) { return k == 2 ? c.top : 6; });
    const ScreenTextCorrection correction(dictionary({}), line.image());
    const auto spaced = correction.spacedByCells(
        readCells(QStringLiteral("oo%1oooo").arg(QString::fromUtf8(c.read)), {0, 1, 2, 3, 4, 5, 6}, cells));
    ASSERT_TRUE(spaced.has_value()) << c.name;
    EXPECT_EQ(spaced->text.toStdString(), std::string("oo") + c.sign + "oooo") << c.name;
  }
}

TEST(ScreenTextCorrection, ReadsARingReadAsACBesideADigitAsAZero) {
  // "17" then the glyph under test, from the capitals' top (row 3) to the baseline (row 12),
  // then x-high o's: a ring read "C" after a digit is a zero; a C (no right side) stays, and so
  // does a ring read "C" between letters.
  const std::vector<const char*> one = {"..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
  const std::vector<const char*> seven = {"#####", "....#", "...#.", "...#.", "..#..", "..#..", ".#...", ".#...", ".#...", ".#..."};
  const std::vector<const char*> ring = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> capitalC = {".###.", "#...#", "#....", "#....", "#....", "#....", "#....", "#....", "#...#", ".###."};
  const std::vector<const char*> o = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  struct Case {
    const char* name;
    std::vector<const std::vector<const char*>*> glyphs;
    const char* read;
    const char* spaced;
  };
  const Case cases[] = {
      {"a ring after a digit", {&one, &seven, &ring, &o, &o, &o, &o}, "17Coooo", "170oooo"},
      {"a C after a digit", {&one, &seven, &capitalC, &o, &o, &o, &o}, "17Coooo", "17Coooo"},
      {"a ring between letters", {&o, &o, &ring, &o, &o, &o, &o}, "ooCoooo", "ooCoooo"},
  };
  for (const Case& c : cases) {
    Line line(60);
    const auto cells = drawGlyphRows(line, c.glyphs, [&](size_t k) { return c.glyphs[k] == &o ? 6 : 3; });
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QString::fromLatin1(c.read), {0, 1, 2, 3, 4, 5, 6}, cells));
    ASSERT_TRUE(spaced.has_value()) << c.name;
    EXPECT_EQ(spaced->text.toStdString(), c.spaced) << c.name;
  }
}

TEST(ScreenTextCorrection, SpacesAShortLineByThePitchOfTheOtherLines) {
  // "41:}" drawn as two o's, a colon and a brace in cells 7 px wide, the brace read "3": too few
  // glyphs for a pitch of their own; by the pitch the picture's other lines show, the brace's
  // shape tells it. A pitch the glyphs do not fit leaves the line as it was.
  const std::vector<const char*> o = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  const std::vector<const char*> colon = {".....", "..##.", "..##.", ".....", ".....", "..##.", "..##."};
  const std::vector<const char*> brace = {"##...", "..#..", "..#..", "..#..", "..#..", "...##", "..#..", "..#..", "..#..", "..#..", "##..."};
  struct Case {
    const char* name;
    std::optional<int> screenPitch;
    const char* spaced;  // "" for none
  };
  const Case cases[] = {
      {"no pitch of the picture", std::nullopt, ""},
      {"the picture's pitch", 7, "oo:}"},
      {"a pitch they do not fit", 10, ""},
  };
  for (const Case& c : cases) {
    Line line(40);
    const auto cells = drawGlyphRows(line, {&o, &o, &colon, &brace}, [](size_t k) { return k == 3 ? 3 : 6; });
    const auto spaced = ScreenTextCorrection(dictionary({}), line.image())
                            .spacedByCells(readCells(QStringLiteral("oo:3"), {0, 1, 2, 3}, cells), c.screenPitch);
    EXPECT_EQ(spaced ? spaced->text.toStdString() : "", c.spaced) << c.name;
  }
  // The rule off: no pitch but the line's own.
  const screentext::CorrectionRuleOff off(screentext::CorrectionRule::ShortLineCells);
  Line line(40);
  const auto cells = drawGlyphRows(line, {&o, &o, &colon, &brace}, [](size_t k) { return k == 3 ? 3 : 6; });
  EXPECT_FALSE(ScreenTextCorrection(dictionary({}), line.image())
                   .spacedByCells(readCells(QStringLiteral("oo:3"), {0, 1, 2, 3}, cells), 7)
                   .has_value());
}

TEST(ScreenTextCorrection, ReadsACellReadAsTwoSignsOneAQuestionMarkAsThatMark) {
  // "$?" read "$2?": the question mark's cell read as two signs. Its hook's tip fades out in a
  // faint pixel above a row of ground and the dot.
  const std::vector<const char*> question = {".###.", "#...#", "....#", "...#.", "..#..", "..#..", "..+..", ".....", "..#..", "..#.."};
  const std::vector<const char*> o = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  auto spaced = [&] {
    Line line(60);
    const auto cells = drawGlyphRows(line, {&o, &o, &question, &o, &o, &o, &o}, [](size_t k) { return k == 2 ? 3 : 6; });
    // The two signs from the two halves of the question mark's cell.
    std::vector<Symbol> symbols;
    for (const auto& [sign, box] : {std::pair("o", cells[0]), std::pair("o", cells[1]), std::pair("2", cells[2].adjusted(0, 0, -4, 0)),
                                    std::pair("?", cells[2].adjusted(3, 0, 0, 0)), std::pair("o", cells[3]), std::pair("o", cells[4]), std::pair("o", cells[5]),
                                    std::pair("o", cells[6])}) {
      symbols.push_back(symbol(QString::fromLatin1(sign), box.adjusted(-1, 0, -1, 0)));
    }
    const auto reading = ScreenTextCorrection(dictionary({}), line.image())
                             .spacedByCells({word(QStringLiteral("oo2?oooo"), kUnsure, std::move(symbols))});
    return reading ? reading->text.toStdString() : std::string();
  };
  EXPECT_EQ(spaced(), "oo?oooo");
  const screentext::CorrectionRuleOff off(screentext::CorrectionRule::CellQuestionMarks);
  EXPECT_EQ(spaced(), "oo2?oooo");
}
