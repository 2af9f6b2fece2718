// Trees drawn in box-drawing signs before a terminal line's words (`tree`, `npm ls`, `lsblk`, a
// service's status, `cargo tree`), read whole from crops of xterm. A recognizer reads the signs as
// letters ("├──" as "fF" or "}-", "└──" as "L—") or loses them with the trunk, taller than any
// letter; the strokes of a branch drawn down into the next one made one line of two rows, and a
// device tree's rows were read column by column.
#include <gtest/gtest.h>

#include "ScreenCrops.h"
#include "ScreenTextCorpus.h"
#include "core/TextRecognizer.h"
#include "screentext/CorrectionRules.h"

using namespace vm;
using recognition_test::holds;
using recognition_test::joined;
using recognition_test::linesReadIn;
using screentext::CorrectionRule;
using screentext::CorrectionRuleOff;

namespace {

void expectLines(const char* file, const QStringList& texts, std::initializer_list<const char*> lines) {
  for (const char* line : lines) EXPECT_TRUE(holds(texts, line)) << file << ": " << line << " in " << joined(texts).toStdString();
}

bool anyBoxSign(const QStringList& texts) {
  return std::any_of(texts.begin(), texts.end(), [](const QString& t) {
    return std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() >= 0x2500 && c.unicode() <= 0x257F; });
  });
}

}  // namespace

// The branches read whole, trunks and blank cells before them kept (each level four cells on), and
// without the rule none of them is.
TEST(DrawnBranches, TreesBranchesAreReadBeforeTheirNames) {
  struct Case {
    const char* file;
    std::initializer_list<const char*> lines;
  };
  const Case cases[] = {
      // DejaVu Sans Mono 13 px, dark: "├──" of "__init__.py" drawn down into the "├──" of "api"
      // under it (the two rows were one line, read "soto").
      {"xterm-13-tree-nested.png",
       {"├── app", "│   ├── __init__.py", "│   ├── api", "│   │   ├── __init__.py", "│   │   └── routes.py",
        "│       ├── order_item.py", "└── tests", "└── test_api.py"}},
      // JetBrains Mono 14 px, light: "┬" where a package's own dependencies hang, trunks two cells apart.
      {"xterm-14-npm-dependency-tree.png",
       {"├── dotenv@16.3.1", "├─┬ express@4.18.2", "│ ├─┬ body-parser@1.20.1", "│ │ └── bytes@3.1.2", "│ └─┬ debug@2.6.9",
        "└── lodash@4.17.21"}},
      // DejaVu Sans Mono 13 px, dark: the process's number touches the stroke ("├─812" read "├─ 12").
      {"xterm-13-service-status.png",
       {"├─812 \"nginx: master process /usr/sbin/nginx\"", "├─813 \"nginx: worker process\"", "└─814 \"nginx: worker process\""}},
      // DejaVu Sans Mono 13 px, dark: the underscore of the line above sets tight on the branch's row.
      {"xterm-13-cargo-tree.png",
       {"├── core_utils v0.1.0 (/work/try4/ws/core_utils)", "└── core_utils v0.1.0 (/work/try4/ws/core_utils)"}},
  };
  for (const Case& c : cases) {
    expectLines(c.file, linesReadIn(c.file), c.lines);
    const CorrectionRuleOff off(CorrectionRule::DrawnBranches);
    const QStringList without = linesReadIn(c.file);
    for (const char* line : c.lines) EXPECT_FALSE(holds(without, line)) << c.file << ": " << line;
  }
}

// lsblk (Fira Code 12 px, dark): the partitions' branches joined the three rows into one line, and
// the rows' other columns were read in the order of that line's band, column by column.
TEST(DrawnBranches, ADeviceTreesRowsAreReadRowByRow) {
  const char* file = "xterm-12-block-device-tree.png";
  expectLines(file, linesReadIn(file),
              {"├─sda1 8:1 0 512M 0 part /boot/efi", "├─sda2 8:2 0 488M 0 part /boot", "└─sda3 8:3 0 475.9G 0 part",
               "└─cryptroot 254:0 0 475.9G 0 crypt", "├─vg-root 254:1 0 40G 0 lvm /", "└─nvme0n1p1 259:1 0 931.5G 0 part /data"});
}

// Letters whose strokes meet at their tops are no branch, nor is a check box's frame: a
// proportional font's "rt" in a table's row ("report.pdf" read "┌┬‘pdt"), a small fixed-pitch
// font's "#" beside its neighbour ("#10@home" read "├┤thome"), a check box's top edge and side
// before its label ("┌─Remember this choice").
TEST(DrawnBranches, LettersAndFramesWhoseStrokesMeetAreNoBranch) {
  for (const char* file : {"../widget-text/qt-table-13-dark.png", "../terminal-kinds/mononoki-10-dark.png"}) {
    const QStringList texts = linesReadIn(file);
    EXPECT_FALSE(anyBoxSign(texts)) << file << ": " << joined(texts).toStdString();
  }
  EXPECT_TRUE(linesReadIn("../widget-text/qt-table-13-dark.png").contains(QStringLiteral("report.pdf 1.2 MB")));
  for (const glimmerpad_test::ScreenTextCase& c : glimmerpad_test::screenTextCorpus()) {
    if (!c.name.startsWith(QLatin1String("widgets "))) continue;
    QStringList texts;
    for (const auto& line : TextRecognizer::recognize(c.image)) texts.append(line.text);
    EXPECT_FALSE(anyBoxSign(texts)) << c.name.toStdString() << ": " << joined(texts).toStdString();
  }
}
