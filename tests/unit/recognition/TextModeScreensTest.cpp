// Text-mode programs in a terminal, read whole: crops of xterm showing tracebacks, a dialog's menu,
// a commit graph, an editor, compilers' errors and jq's output. What each shows that the text of
// other programs does not: a line of signs alone, a list box's frame around rows, bars and stars
// standing in the cells before a line's first word, a cursor's cell under a bar in reverse video,
// a line number a bar and a few cells away from its code.
#include <gtest/gtest.h>

#include "ScreenCrops.h"
#include "screentext/CorrectionRules.h"

using namespace vm;
using recognition_test::linesReadIn;
using screentext::CorrectionRule;
using screentext::CorrectionRuleOff;

namespace {

void expectLines(const char* file, const QStringList& texts, std::initializer_list<const char*> lines) {
  for (const char* line : lines) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(line))) << file << ": " << line << " in " << texts.join(QStringLiteral(" | ")).toStdString();
  }
}

}  // namespace

// Python marks the failing expression with a row of carets under it (DejaVu Sans Mono 13 px,
// dark): a line of nothing but peaks, lower than its cells are wide, with no letters to judge
// their height by ("^^^^" read "AAAA").
TEST(TextModeScreens, ATracebacksRowOfCaretsIsCarets) {
  const char* file = "xterm-13-traceback-carets.png";
  expectLines(file, linesReadIn(file),
              {"cfg = load(\"config.json\")", "^^^^^^^^^^^^^^^^^^^", "with open(path) as f:", "^^^^^^^^^^",
               "FileNotFoundError: [Errno 2] No such file or directory: 'config.json'"});
}

// dialog's menu (JetBrains Mono 14 px): the list box's frame is drawn sunken, its dark corner a
// stub too wide for a bar, and its side runs past the three rows. Each row is read as one line with
// its number, the chosen one on its coloured box too; the side is no line (the rows were read
// column by column, as single letters, or after a "|").
TEST(TextModeScreens, AMenusRowsInsideAListBoxAreLinesOfTheirOwn) {
  const char* file = "xterm-14-dialog-menu.png";
  const QStringList texts = linesReadIn(file);
  expectLines(file, texts, {"Choose a mirror:", "1 deb.debian.org", "2 ftp.de.debian.org", "3 mirror.example.net"});
  EXPECT_FALSE(texts.contains(QStringLiteral("|"))) << texts.join(QStringLiteral(" | ")).toStdString();
}

// git log --graph (JetBrains Mono 14 px, light): a commit's "*" three cells before its hash, and a
// branch's "|" a blank cell before the line's first sign, stay in the line; without the rules for
// bars at a row's ends and for a terminal's rows (either keeps it) the "|" is taken for a caret and lost.
TEST(TextModeScreens, ACommitGraphsBarsAndStarsStayInTheirLines) {
  const char* file = "xterm-14-commit-graph.png";
  expectLines(file, linesReadIn(file),
              {"* cb6c7b0 Merge branch 'fix'", "| * 0fe933e (fix) Fix off-by-one in lexer (#42)", "* | ebd0280 Add CSV export"});
  const CorrectionRuleOff off(CorrectionRule::BarsAtRowEnds), alsoOff(CorrectionRule::TerminalRows);
  const QStringList without = linesReadIn(file);
  EXPECT_FALSE(without.contains(QStringLiteral("| * 0fe933e (fix) Fix off-by-one in lexer (#42)")))
      << without.join(QStringLiteral(" | ")).toStdString();
}

// nano with its cursor on the first line's first letter (DejaVu Sans Mono 13 px, dark), right
// under the editor's title bar in reverse video: the cursor's cell is told by the ground beside
// it, not by the bar above ("#include" read "include").
TEST(TextModeScreens, ACursorCellUnderATitleBarIsReadInItsWord) {
  const char* file = "xterm-13-editor-cursor-under-title.png";
  expectLines(file, linesReadIn(file), {"#include <stdio.h>", "int main(void) {"});
}

// A compiler's errors (gcc, JetBrains Mono 14 px, light): each line of the source it quotes stands
// after its number and a bar a few cells from both, the bars of rows one under the other touching
// where the marks under the code follow. The number, the bar and the code are one line; the
// font's slashed zero read "Q" is a zero; the caret and tildes under "count", a line of flat signs
// alone, and the caret alone under the end of "printf(...)" are read by their shapes ("3" read
// apart from "int total = count + 1;", "return 0;" read "return Q;", "^~~~~" read "^nnnn", "^"
// read "A"). Without the rules for bars between a row's cells and for a terminal's rows (either
// keeps the bar) the number is read apart.
TEST(TextModeScreens, ACompilersQuotedSourceLinesKeepTheirNumbers) {
  const char* file = "xterm-14-compiler-errors.png";
  const std::initializer_list<const char*> quoted = {"3 | int total = count + 1;", "^~~~~", "4 | printf(\"%d\\n\", total)", "^",
                                                     "5 | return 0;"};
  expectLines(file, linesReadIn(file), quoted);
  const CorrectionRuleOff off(CorrectionRule::BarsBetweenCells), alsoOff(CorrectionRule::TerminalRows);
  const QStringList without = linesReadIn(file);
  EXPECT_FALSE(without.contains(QStringLiteral("3 | int total = count + 1;"))) << without.join(QStringLiteral(" | ")).toStdString();
}

// jq's output (JetBrains Mono 14 px, light): a closing bracket alone before a comma, its arms two
// rows thick, is a bracket by its shape ("]," read "l,").
TEST(TextModeScreens, ABracketWithThickArmsAloneOnItsLineIsABracket) {
  const char* file = "xterm-14-json-bracket.png";
  expectLines(file, linesReadIn(file), {"\"hosts\": [", "],", "\"debug\": false,"});
}

// Marks under code in other programs: rustc's carets under a name (DejaVu Sans Mono 13 px, dark,
// the carets red), uneven enough to be no clean peak and read "A" on a line of nothing lower than
// wide; Python's range of tildes around a caret under an expression (Fira Code 12 px), whose waves
// read "N" ("^^^^" read "AAAA", "~~~~^~~~" read "NNNN^NNNN"). Read "A" there, a sign is a caret,
// never a tilde.
TEST(TextModeScreens, MarksUnderCodeAreCaretsAndTildes) {
  const struct {
    const char* file;
    std::initializer_list<const char*> lines;
  } cases[] = {
      {"xterm-13-rust-errors.png", {"3 | println!(\"{}\", totl);", "^^^^"}},
      {"xterm-12-traceback-ranges.png",
       {"return stats[\"done\"] / stats[\"total\"] * 100", "~~~~~~~~~~~~~~^~~~~~~~~~~~~~~~", "^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^"}},
  };
  for (const auto& c : cases) expectLines(c.file, linesReadIn(c.file), c.lines);
}

// A spreadsheet's bold column letter alone in its grey header cell (Dillo, DejaVu Sans Bold 13 px):
// "A" as wide as tall, with its crossbar, is no caret (it read "^").
TEST(TextModeScreens, ABoldCapitalAAloneIsNoCaret) {
  const char* file = "dillo-spreadsheet-grid.png";
  const QStringList texts = linesReadIn(file);
  expectLines(file, texts, {"A"});
  EXPECT_FALSE(texts.contains(QStringLiteral("^"))) << texts.join(QStringLiteral(" | ")).toStdString();
}
