// Rows of terminal programs read from crops of xterm: cells of one row far apart, or in letters of
// another height, are one line (a man page's header, `ls` columns, a hex dump's text column, grep's
// coloured line numbers), with the "|" standing alone between or before them (a diffstat, a wrapped
// pipe); glyphs at a row's ends are kept and a hollow cursor is left out.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include "ScreenCrops.h"
#include "screentext/CorrectionRules.h"
#include "screentext/ScreenTextPreparation.h"

using namespace vm;
using recognition_test::holds;
using recognition_test::joined;
using recognition_test::linesReadIn;
using screentext::CorrectionRule;
using screentext::CorrectionRuleOff;

namespace {

struct Case {
  const char* file;
  const char* line;
};

}  // namespace

// Each row whole, and without the rule in pieces or without its "|".
TEST(TerminalRows, FarCellsOfOneRowAreOneLine) {
  const Case cases[] = {
      // DejaVu Sans Mono 13 px, dark: the title centred and the page's name at the right, far apart.
      {"xterm-13-man-page-header.png", "LS(1) User Commands LS(1)"},
      // JetBrains Mono 14 px, light: a short bold blue name (capitals and digits, no lower-case
      // letters), the next column two dozen cells on.
      {"xterm-14-ls-columns.png", "X11 image.setuid-baseline profile.d"},
      // DejaVu Sans Mono 13 px, dark: the last row of a dump, its text column after a run of blanks
      // ("org.." of small letters, its "o" once taken for a hollow cursor).
      {"xterm-13-hex-dump.png", "00000030: 6f72 670d 0a org.."},
      // DejaVu Sans Mono 13 px, dark: a green number and a cyan colon, whose "4" has a thin foot
      // below what its rows call a baseline (once taken for a coloured icon and dropped).
      {"xterm-13-grep-line-numbers.png", "4: return rc;"},
      // DejaVu Sans Mono 13 px, dark: a diffstat's "|" alone between a short name and its count,
      // whose touching glyphs show no cells of their own (read "notes.txt" and "2 ++").
      {"xterm-13-diffstat.png", "notes.txt | 2 ++"},
      // JetBrains Mono 14 px, light: a command wrapped at the pipe, its "|" alone at the row's start.
      {"xterm-14-wrapped-pipe.png", "| head -6"},
      // JetBrains Mono 14 px, light: psql's rows, a "|" a few blank cells after a cell and before
      // a last cell of one letter, too short for a grid of its own.
      {"xterm-14-psql-rows.png", "1 | ada | ada@example.org | t"},
      {"xterm-14-psql-rows.png", "id | name | email | active"},
  };
  for (const Case& c : cases) {
    const QStringList texts = linesReadIn(c.file);
    EXPECT_TRUE(holds(texts, c.line)) << c.file << ": " << c.line << " in " << joined(texts).toStdString();
    const CorrectionRuleOff off(CorrectionRule::TerminalRows);
    EXPECT_FALSE(holds(linesReadIn(c.file), c.line)) << c.file << ": " << c.line;
  }
}

// A coloured capital before words whose slash reaches above it is a glyph (git's red "M"), a
// bitmap font's "}" of 1-pixel strokes at a row's end is no stippled cursor, a "1" closing a time
// is no caret though the one digit between the ends ("4", its crossbar holding most of its ink)
// makes no baseline to measure it by, and an unfocused terminal's hollow cursor, a cell tall and
// narrow, is no letter after a prompt.
TEST(TerminalRows, GlyphsAtARowsEndsStayAndAHollowCursorGoes) {
  const Case cases[] = {
      {"xterm-12-git-short-status.png", "M src/main.c"},  // Fira Code 12 px, dark
      {"xterm-12-git-short-status.png", "M notes.txt"},
      {"xterm-10-grep-brace.png", "41:}"},  // X core fixed 6x10, dark: read "41:"
      {"xterm-13-time-of-day.png", "09:41"},  // Fantasque Sans Mono 13 px, light: read "09:4°"
      {"xterm-14-python-prompt.png", ">>>"},  // JetBrains Mono 14 px, light: read ">>> 0"
      {"xterm-14-python-prompt.png", "('archive.tar', '.gz')"},
  };
  for (const Case& c : cases) {
    const QStringList texts = linesReadIn(c.file);
    EXPECT_TRUE(holds(texts, c.line)) << c.file << ": " << c.line << " in " << joined(texts).toStdString();
  }
}

// Short lines of signs a blank cell apart (DejaVu Sans Mono 13 px, dark: "x = 1", a diff's
// "-    s = 0") are spaced by the cells of the screen's other lines ("x=1" before: the screen's
// pitch leaves a blank cell between every two signs, which a line's own pitch never does).
TEST(TerminalRows, ShortLinesOfSignsABlankCellApartKeepTheirSpaces) {
  const char* file = "xterm-13-short-assignments.png";
  const std::initializer_list<const char*> lines = {"x = 1", "s = 0", "- s = 0", "+ t = 2"};
  const QStringList texts = linesReadIn(file);
  for (const char* line : lines) EXPECT_TRUE(holds(texts, line)) << line << " in " << joined(texts).toStdString();
  const CorrectionRuleOff off(CorrectionRule::ShortLineCells);
  const QStringList without = linesReadIn(file);
  EXPECT_FALSE(holds(without, "x = 1")) << joined(without).toStdString();
}

// A unified diff (DejaVu Sans Mono 13 px, dark): each removed line's "-" starts it however deep its
// code is indented ("-        s += i", eight blank cells on, was read "s += i").
TEST(TerminalRows, ADiffsSignsStartTheirLinesHoweverDeepTheCode) {
  const char* file = "xterm-13-unified-diff.png";
  const QStringList texts = linesReadIn(file);
  for (const char* line : {"@@ -1,5 +1,3 @@", "- s = 0", "- for i in items:", "- s += i", "- return s", "+ return sum(items)"}) {
    EXPECT_TRUE(holds(texts, line)) << line << " in " << joined(texts).toStdString();
  }
}

// curl's verbose output (Fira Code 12 px, dark): an asterisk a cell before its words is no list
// bullet ("* Connected" was read "• Connected"), its spokes leaving ground between them.
TEST(TerminalRows, AnAsteriskBeforeWordsIsNoBullet) {
  const char* file = "xterm-12-curl-verbose.png";
  const QStringList texts = linesReadIn(file);
  for (const char* line : {"* Trying 93.184.216.34:443...", "* Connected to example.org port 443", "> Host: example.org"}) {
    EXPECT_TRUE(holds(texts, line)) << line << " in " << joined(texts).toStdString();
  }
}

// psql's rule under its header (JetBrains Mono 14 px, light): dashes and the pluses where the
// columns' bars meet them, read from the screen's cells ("w+ -4$--------$--- - +--+ ..." before).
TEST(TerminalRows, ATablesRuleOfDashesIsReadFromItsCells) {
  const char* file = "xterm-14-psql-rows.png";
  const char* rule = "----+--------+---------------------+--------";
  const QStringList texts = linesReadIn(file);
  EXPECT_TRUE(holds(texts, rule)) << joined(texts).toStdString();
  // The command line that printed it, dashes among letters, is no rule.
  EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains(QStringLiteral("++")); }))
      << joined(texts).toStdString();
  const CorrectionRuleOff off(CorrectionRule::RuleLines);
  EXPECT_FALSE(holds(linesReadIn(file), rule));
}

// Rows set without leading, as a terminal does in some fonts, up to two pixels closer: a "g" or a
// bracket meets the bracket under it in the next row, and the two make one part as tall as two
// rows. It is cut where the rows meet, though the glyphs beside it are mostly of the x-height
// ("0);" over "n}%"), and each row stays a line of its own.
TEST(TerminalRows, GlyphsMeetingAcrossRowsSetTightAreCutApart) {
  const QStringList rows = {"run(cfg, 0); }", "x = (n}%) + 1;", "a = m + n - 1", "ls a/b | wc -l"};
  for (const int pixels : {13, 14, 16}) {
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(pixels);
    const QFontMetrics metrics(mono);
    for (const int tighter : {0, 1, 2}) {
      const int pitch = metrics.ascent() + metrics.descent() - tighter;
      QImage image(260, 8 + pitch * int(rows.size()), QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter p(&image);
      p.setFont(mono);
      p.setPen(Qt::black);
      for (qsizetype i = 0; i < rows.size(); ++i) p.drawText(QPoint(4, 4 + metrics.ascent() + int(i) * pitch), rows[i]);
      p.end();
      const auto lines = ScreenTextPreparation::locateLines(image);
      EXPECT_EQ(lines.size(), size_t(rows.size())) << pixels << " " << tighter;
      for (const QRect& line : lines) EXPECT_LT(line.height(), pitch * 3 / 2) << pixels << " " << tighter;
    }
  }
}

// X's 6x10 "fixed" font draws a colon's dots as small crosses, each a little taller than a third
// of its line's ink: two alike dots on the baseline all the same, read ":" where the recognizer
// read "3" in every one of them ("413}", "09341").
TEST(TerminalRows, ABitmapColonOfCrossedDotsIsAColon) {
  const char* file = "xterm-10-crossed-colons.png";
  const QStringList texts = linesReadIn(file);
  for (const char* line : {"41:}", "88: return CODE_OK;", "09:41"}) {
    EXPECT_TRUE(holds(texts, line)) << line << " in " << joined(texts).toStdString();
  }
  const CorrectionRuleOff off(CorrectionRule::CellColons);
  EXPECT_FALSE(holds(linesReadIn(file), "09:41"));
}
