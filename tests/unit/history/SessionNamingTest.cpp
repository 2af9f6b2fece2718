/*
 * Checks how a session's name is written into manifest text and read back. setName and parseName
 * work on strings alone, and three of the tests pass the output of one to the other, because both
 * must agree on what a Name line is and where the header ends. Such a line counts only if it
 * starts its line and stands above the first "##" heading.
 */
#include <gtest/gtest.h>

#include "core/SessionNaming.h"

using namespace vm;

namespace {
const QString kPresent =
    "# Glimmerpad Present / Draw Snapshot\n\n**Type:** present\n**App:** Figma\n**Strokes:** 4\n";
// App is a list item here, which setName does not use as an anchor, so the name becomes the second
// line.
const QString kRecording =
    "# Glimmerpad Session\n\n- **Session ID:** 20260314-092653.589\n- **Type:** recording\n"
    "- **App:** Terminal\n";
}  // namespace

// The first Name line is replaced if there is one. Otherwise the new line goes right before the
// App line or, without one, becomes the second line. A "##" heading at the very top pushes it to
// the first line instead. An inserted line gets a plain line feed, even among CRLF lines.
TEST(SessionNaming, SetNamePutsTheLineWhereItBelongs) {
  struct Case {
    const char* name;
    QString manifest;
    QString newName;
    QString expected;
  } cases[] = {
      {"replaces only the first of two name lines", "# T\n**Name:** old\n**Name:** other\n", "new",
       "# T\n**Name:** new\n**Name:** other\n"},
      {"inserts right before the App line", kPresent, "Checkout flow",
       "# Glimmerpad Present / Draw Snapshot\n\n**Type:** present\n**Name:** Checkout flow\n"
       "**App:** Figma\n**Strokes:** 4\n"},
      {"a list-item App line does not count: second line", kRecording, "Build",
       "# Glimmerpad Session\n**Name:** Build\n\n- **Session ID:** 20260314-092653.589\n"
       "- **Type:** recording\n- **App:** Terminal\n"},
      {"an indented Name line does not count", "# T\n  **Name:** old\n", "x",
       "# T\n**Name:** x\n  **Name:** old\n"},
      {"one line: appended", "# Title", "x", "# Title\n**Name:** x"},
      {"empty text: after an empty first line", "", "x", "\n**Name:** x"},
      {"empty name keeps the trailing blank", "# T\n", "", "# T\n**Name:** \n"},
      {"CRLF: carriage returns stay where they were", "# T\r\n**App:** X\r\n", "n",
       "# T\r\n**Name:** n\n**App:** X\r\n"},
      // Found by fuzzing: below the first "##" heading the name would never be read back.
      {"a heading first: before it", "## Notes\n**App:** X\n", "n", "**Name:** n\n## Notes\n**App:** X\n"},
      {"only a heading: before it", "## Notes", "n", "**Name:** n\n## Notes"},
  };
  for (const auto& c : cases) {
    const QString renamed = SessionNaming::setName(c.manifest, c.newName);
    EXPECT_EQ(renamed, c.expected) << c.name;
    // An empty name is stored as a blank value, which parseName reports as no name at all, so it
    // cannot compare equal.
    if (!c.newName.isEmpty()) {
      EXPECT_EQ(SessionNaming::parseName(renamed), c.newName) << c.name;
    }
  }
}

// Each control character or separator turns into one blank, so a CRLF leaves two: "a\r\n**App:**
// Evil" is stored as "a  **App:** Evil", all on the Name line.
TEST(SessionNaming, ANameCannotForgeAnotherLine) {
  struct Case {
    const char* name;
    QString newName;
    QString storedAs;
  } cases[] = {
      {"line feed", "a\n**Type:** recording", "a **Type:** recording"},
      {"CRLF", "a\r\n**App:** Evil", "a  **App:** Evil"},
      {"carriage return alone", "a\r**Name:** b", "a **Name:** b"},
      {"tab and other controls", QString("a\tb") + QChar(0x1b) + "c" + QChar(0x85) + "d",
       "a b c d"},
      {"unicode line and paragraph separators", QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c",
       "a b c"},
  };
  for (const auto& c : cases) {
    const QString result = SessionNaming::setName(kPresent, c.newName);
    // kPresent has 5 line feeds, so the result must have 6: a name adds one line, whatever it
    // contains.
    EXPECT_EQ(result.count('\n'), kPresent.count('\n') + 1) << c.name;
    EXPECT_TRUE(result.contains("\n**Name:** " + c.storedAs + "\n**App:** Figma\n")) << c.name;
    EXPECT_EQ(SessionNaming::parseName(result), c.storedAs.trimmed()) << c.name;
  }
}

// Blanks around a name are trimmed, and a name of nothing but blanks counts as none.
TEST(SessionNaming, ParseNameReadsTheFirstNameLine) {
  struct Case {
    const char* name;
    QString manifest;
    std::optional<QString> expected;
  } cases[] = {
      {"padded on both sides", "# T\n**Name:** \t Login bug  \n", QString("Login bug")},
      {"only blanks", "# T\n**Name:**    \n", std::nullopt},
      {"no name line", kPresent, std::nullopt},
      {"list item does not count", "# T\n- **Name:** x\n", std::nullopt},
      {"first of two", "**Name:** one\n**Name:** two", QString("one")},
      {"without a blank after the colon", "**Name:**tight", QString("tight")},
      {"CRLF line ending is not part of the name", "# T\r\n**Name:** Build\r\n", QString("Build")},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionNaming::parseName(c.manifest), c.expected) << c.name;
}

TEST(SessionNaming, ScreenTextAfterTheHeaderIsNeverTakenForAField) {
  // A snapshot manifest has no Name or App line of its own; its recognized text, fenced under a
  // "##" heading, may hold lines that look like them.
  const QString snapshot =
      "# Glimmerpad Snapshot\n\n- **Type:** snapshot\n\n## Annotations\n\n### [1] Terminal\n\n"
      "```\n**Name:** from the screen\n**App:** Forged\n```\n";
  EXPECT_FALSE(SessionNaming::parseName(snapshot).has_value());

  // The header has no Name or App line, so the name goes to the second line and the look-alikes in
  // the fence are left alone.
  const QString renamed = SessionNaming::setName(snapshot, "Mine");
  EXPECT_TRUE(renamed.startsWith("# Glimmerpad Snapshot\n**Name:** Mine\n")) << renamed.toStdString();
  EXPECT_TRUE(renamed.contains("```\n**Name:** from the screen\n**App:** Forged\n```"))
      << "the recognized text stays as it was";
  EXPECT_EQ(SessionNaming::parseName(renamed), QString("Mine"));
}
