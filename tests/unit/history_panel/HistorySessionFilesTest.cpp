// What the panel's actions read from a session folder: region order, image choice, the copied
// text and the region labels.
#include <gtest/gtest.h>

#include "HistoryFixture.h"
#include "history/HistoryItem.h"
#include "historypanel/HistorySessionFiles.h"

using namespace vm;
using namespace history_test;
namespace files = vm::HistorySessionFiles;

namespace {

// The id is the folder's own name. The counts, name and OCR text keep their defaults, and a test
// that depends on them sets them afterwards.
HistoryItem itemFor(const QString& dir, HistoryItem::ItemType type) {
  HistoryItem item;
  item.id = QFileInfo(dir).fileName();
  item.sessionDir = dir;
  item.type = type;
  item.appName = "Safari";
  return item;
}

// The contents are a single letter, because the functions tested with these folders choose by file
// name and never need a picture that can be decoded.
void touch(const QString& dir, const QStringList& names) {
  for (const QString& name : names) glimmerpad_test::writeFile(dir + "/" + name, "x");
}

}  // namespace

TEST(HistorySessionFiles, RegionIndexReadsTheLastDashedPiece) {
  // The number is what stands between the last dash and the extension, so "region--2.png" gives 2
  // and not -2, while a plus sign is accepted as part of the number. An empty piece, letters and a
  // value too large for 64 bits all give 0, which therefore also means "no usable number".
  const std::pair<const char*, int64_t> cases[] = {
      {"region-3.png", 3},  {"region-12.png", 12}, {"region-x.png", 0},
      {"region-+4.png", 4}, {"region-.png", 0},    {"region-99999999999999999999.png", 0},
      {"region--2.png", 2}, {"a-b-7.png", 7},
  };
  for (const auto& [name, index] : cases) EXPECT_EQ(files::regionIndex(name), index) << name;
}

TEST(HistorySessionFiles, RegionFilesSortNumericallyAndIgnoreOtherNames) {
  const QStringList names{"region-10.png", "region-2.png", "display-annotated.png", "region-1.png",
                          "region-3.jpg",  "region-1.PNG", "thumbnail.png"};
  // Sorted as text, region-10 would come before region-2; the index decides instead. The match is
  // strict about the extension, including its case, so region-3.jpg and region-1.PNG are dropped.
  EXPECT_EQ(files::regionFiles(names), (QStringList{"region-1.png", "region-2.png", "region-10.png"}));
  // Display files are in plain text order, where a dash sorts before a dot. That puts
  // display-annotated-1.png ahead of display-annotated.png.
  EXPECT_EQ(files::displayFiles({"display-annotated.png", "display-annotated-1.png", "x.png"}),
            (QStringList{"display-annotated-1.png", "display-annotated.png"}));
}

// The per-display layer is picked in name order, whatever order the folder lists it in.
TEST(HistorySessionFiles, PresentImagePrefersTheReviewLayerThenTheDrawing) {
  struct Case {
    QStringList names;
    std::optional<QString> chosen;
  };
  // A review layer wins over a drawing even if the drawing has the plain name. Among numbered
  // layers the order is that of text, not of numbers, so baked-10.png is chosen over baked-9.png.
  // clean.png is never a candidate, and a review layer with another extension does not count.
  const Case cases[] = {
      {{"baked.png", "baked_review.png"}, "baked_review.png"},
      {{"baked.png", "baked_review-2.png"}, "baked_review-2.png"},
      {{"baked-9.png", "baked_review-3.png", "baked_review-2.png"}, "baked_review-2.png"},
      {{"baked-9.png", "baked-10.png", "clean.png"}, "baked-10.png"},
      {{"clean.png", "baked_review-1.jpg"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(files::presentImage(c.names), c.chosen) << c.names.join(",").toStdString();
}

TEST(HistorySessionFiles, CopyTextNamesTheSessionFilesOrGivesTheRecognizedText) {
  const QString home = glimmerpad_test::testHome();
  const QString dir = sessionsDir() + "/20260314-100000.000";
  const QString shown = StorageManager::shared().displayPath(dir);
  // The expected texts below are built from this shortened path, so the test stops here if the
  // folder is not shown relative to the home directory.
  ASSERT_TRUE(shown.startsWith("~/")) << shown.toStdString();
  // These names matter to the present case alone, whose text must name the review layer. The
  // snapshot and recording texts name files that do not exist in this folder.
  touch(dir, {"baked.png", "baked_review-2.png"});

  struct Case {
    HistoryItem::ItemType type;
    std::optional<QString> name;
    std::optional<QString> ocr;
    QString text;
  };
  // Recognized text that is not empty replaces the whole message; an empty one counts as none, as
  // the "Login bug" case shows. A session's own name, if set, takes the place of the app's name.
  const Case cases[] = {
      {HistoryItem::ItemType::snapshot, std::nullopt, std::nullopt,
       "[Glimmerpad] 3 annotation(s) on Safari\nScreenshot: " + shown + "/display-annotated.png\nManifest: " + shown +
           "/SESSION.md\n"},
      {HistoryItem::ItemType::snapshot, std::nullopt, "hello world", "hello world"},
      {HistoryItem::ItemType::snapshot, "Login bug", QString(""),
       "[Glimmerpad] 3 annotation(s) on Login bug\nScreenshot: " + shown + "/display-annotated.png\nManifest: " +
           shown + "/SESSION.md\n"},
      {HistoryItem::ItemType::recording, "Demo", std::nullopt,
       "[Glimmerpad] Recording of Demo\nSession: " + shown + "/\nTimeline: " + shown + "/SESSION.md\nStart frame: " +
           shown + "/frame-000-start.png\n"},
      {HistoryItem::ItemType::present, std::nullopt, std::nullopt,
       "[Glimmerpad] 3 mark(s) on Safari (present/draw)\nScreenshot: " + shown + "/baked_review-2.png\nManifest: " +
           shown + "/session.json\n"},
  };
  for (const Case& c : cases) {
    HistoryItem item = itemFor(dir, c.type);
    // The count appears in the snapshot and present messages; the recording message does not
    // mention it.
    item.regionCount = 3;
    item.name = c.name;
    item.ocrText = c.ocr;
    EXPECT_EQ(files::copyText(item, StorageManager::shared()), c.text);
  }

  // A present session without drawings still names the drawing it would have.
  HistoryItem bare = itemFor(sessionsDir() + "/empty", HistoryItem::ItemType::present);
  EXPECT_TRUE(files::copyText(bare, StorageManager::shared()).contains("/empty/baked.png\n"));
}

TEST(HistorySessionFiles, ImageToCopyTakesTheHighestRegionOrTheFirstScreenshot) {
  struct Case {
    HistoryItem::ItemType type;
    QStringList names;
    std::optional<QString> chosen;
  };
  // region-10 is the highest by number, although as text region-2 would sort last. Without regions
  // a snapshot falls back to the first display file in name order. A recording gives no image even
  // when its folder holds frames.
  const Case cases[] = {
      {HistoryItem::ItemType::snapshot, {"region-1.png", "region-2.png", "region-10.png", "display-annotated.png"},
       "region-10.png"},
      {HistoryItem::ItemType::snapshot, {"display-annotated.png", "display-annotated-1.png"}, "display-annotated-1.png"},
      {HistoryItem::ItemType::recording, {"frame-000-start.png", "change-001.png"}, std::nullopt},
      {HistoryItem::ItemType::present, {"baked.png", "baked_review.png"}, "baked_review.png"},
      {HistoryItem::ItemType::present, {"clean.png"}, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own folder, since files left by an earlier case would otherwise be among
    // the candidates of the next.
    const QString dir = sessionsDir() + QString("/s%1").arg(n++);
    touch(dir, c.names);
    const auto chosen = files::imageToCopy(itemFor(dir, c.type));
    // The choice comes back as a full path, so the folder is put in front of the expected name; a
    // case without one expects no value.
    EXPECT_EQ(chosen, c.chosen ? std::optional<QString>(dir + "/" + *c.chosen) : std::nullopt)
        << c.names.join(",").toStdString();
  }
}

TEST(HistorySessionFiles, RegionInfoTakesHeadingsAndTheirFirstDescription) {
  const QString dir = sessionsDir() + "/s";
  // Spaces around the app name and the description are trimmed, and the first description under a
  // heading is the one kept. Headings with empty or non-numeric brackets make no entry, and the
  // descriptions after them go nowhere. When a number occurs twice the later heading wins, so 5
  // ends up as Notes with an empty description.
  glimmerpad_test::writeFile(dir + "/SESSION.md",
                             "# Session\n"
                             "### [2]   Safari  \n"
                             "**Description:**   login button \n"
                             "**Description:** ignored second line\n"
                             "### [] nothing\n"
                             "**Description:** after a heading without a number\n"
                             "### [x] Terminal\n"
                             "**Description:** also ignored\n"
                             "### [5] Mail\n"
                             "### [5] Notes\n");
  const auto info = files::parseRegionInfo(dir);
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info.at(2), (files::RegionInfo{"login button", "Safari"}));
  EXPECT_EQ(info.at(5), (files::RegionInfo{"", "Notes"}));
  // A folder without a manifest gives an empty result instead of an error.
  EXPECT_TRUE(files::parseRegionInfo(sessionsDir() + "/missing").empty());
}
