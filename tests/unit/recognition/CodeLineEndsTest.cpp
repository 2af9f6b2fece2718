// Lines of code keep their first and last words: what a recognizer reads at a line's ends is checked
// against the pixels there. Crops of real editors' windows.
#include <gtest/gtest.h>

#include "ScreenCrops.h"

using namespace vm;
using recognition_test::linesReadIn;

// Two underscores that touch make one flat bar on the baseline, two cells wide, which the
// recognizer reads as a dash ("—str__ = —_repr__", JetBrains Mono at 11 px): a bar on the baseline
// is underscores, one for each cell.
TEST(CodeLineEnds, UnderscoresReadAsADashAreUnderscores) {
  const QStringList texts = linesReadIn("editor-11-leading-underscores.png");
  EXPECT_TRUE(texts.contains(QStringLiteral("__str__ = __repr__"))) << texts.join(QStringLiteral(" | ")).toStdString();
}

// A keyword in a colour of its own starting a line of code is no icon beside a label, nor a cursor:
// "fn" (12 px) is no taller than the letters after it, a pixel for the dot of an "i" aside; "as" of
// "assert" in a heavy font at 11 px is as wide as tall, where a cursor fills a cell, taller than
// wide ("fn main() {" read "main() {", "assert" read "sert").
TEST(CodeLineEnds, AColouredKeywordStartingALineStaysInIt) {
  const struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"editor-12-keyword-fn.png", "fn main() {"},
      {"editor-11-keyword-assert.png", "assert total > 7"},
  };
  for (const auto& c : cases) {
    const QStringList texts = linesReadIn(c.file);
    EXPECT_TRUE(texts.contains(QString::fromLatin1(c.line))) << c.file << ": " << texts.join(QStringLiteral(" | ")).toStdString();
  }
}

// A number in a colour of its own before a semicolon ending the line ("in = 0;", 11 px dark, 14 px
// dark) is a glyph on the baseline, not an icon beside a label: the semicolon's tail reaches below
// the baseline the number stands on, its marks are far smaller than the number, and at 14 px its
// tail is wider than a colon's dot ("in = 0;" read "in = ;").
TEST(CodeLineEnds, ANumberBeforeASemicolonStaysInItsLine) {
  for (const char* file : {"editor-11-number-before-semicolon.png", "editor-14-number-before-semicolon.png"}) {
    const QStringList texts = linesReadIn(file);
    EXPECT_TRUE(texts.contains(QStringLiteral("int n = 0, in = 0;"))) << file << ": " << texts.join(QStringLiteral(" | ")).toStdString();
  }
}
