// The manifest text, whole, for one and for two displays; how it survives a scan and a rename.
#include <QFile>

#include "SubmitFixture.h"
#include "annotate/SnapshotManifest.h"
#include "history/HistoryItem.h"
#include "core/SessionNaming.h"

namespace engine_test {
namespace {

// Builds submit results by hand, hands them to the manifest writer with a fixed time and a list of
// displays, and compares the whole text, so a lost blank line fails as surely as a wrong number.
// The rectangles have fractions chosen to show where a value is rounded and where it is cut.
// Smaller tests cover the fallback names, the scale text and the markup notes. The last test goes
// the other way: it runs a real submit, lets the history scan read the manifest, renames the
// session and scans again.
const QDateTime kTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589), Qt::UTC);

// The pixel size is derived from the frame, so the two cannot disagree: 1440×900 points at scale 2
// give 2880×1800.
PlatformDisplay display(uint32_t id, QRectF frame, double scale) {
  return {id, frame, (frame.size() * scale).toSize(), scale, {}};
}

// The region is given directly instead of being worked out from the points; no value stands for a
// shape that lies in no region.
Annotation shape(Annotation::Kind kind, std::optional<int64_t> region, QString text = {}) {
  Annotation a(QUuid::createUuid(), kind, {0, 0}, {10, 10}, Color(), 3, text, {}, {}, 0,
               Annotation::Role::human, false);
  a.regionIndex = region;
  return a;
}

// Window, display and recognized text stay unset, so each test adds just the fields whose lines it
// wants to see in the manifest.
Marker marker(int index, QRectF rect, QString label) {
  Marker m;
  m.id = QUuid::createUuid();
  m.index = index;
  m.rect = rect;
  m.label = label;
  return m;
}

CaptureWithMarkers capture(uint32_t id) {
  CaptureWithMarkers c;
  c.displayId = id;
  return c;
}

// Shared by both full-text tests: the paragraph is the same for one display or several, whatever
// the scale.
const char* kCoordinatesLine =
    "- **Coordinates:** per-display, top-left origin, in **points** (x → right, y → down). Each "
    "region's position is relative to **its own display's top-left corner** (display index in the "
    "Displays list / per region); percentages are of that display. Region crops (`region-N.png`) "
    "are saved at **native pixels = points × the display's backing scale**, so both pt and px "
    "sizes are given per region. The global desktop position per region is for automation (X11 "
    "click coordinates are points).\n";

TEST(SnapshotManifestTest, OneDisplayAtScaleOne) {
  SubmitResult result;
  result.sessionId = "20260314-092653.589";
  // The fractions tell two conversions apart. The position on the display is rounded, so 50.6
  // becomes 51; the window-relative and global positions are cut, so the same 50.6 becomes 50.
  Marker m = marker(1, {100.4, 50.6, 200, 80}, "Login button");
  m.windowAppName = "Firefox";
  m.windowBounds = QRectF(0, 0, 1280, 800);
  m.windowRelativeRect = QRectF(100.4, 50.6, 200, 80);
  m.displayId = 1;
  // The percentages are taken from these bounds: 100.4 / 1440 is 7%, 50.6 / 900 is 6%, and the
  // size 200×80 spans 14% × 9%.
  m.displayBounds = QRectF(0, 0, 1440, 900);
  result.allMarkers = {m};
  result.captures = {capture(1)};
  // Keyed by region number, with the crop's size in pixels. At scale 1 points and pixels are
  // equal, so the manifest gives a single size in px.
  result.cropPixels = {{1, {200, 80}}};

  // The time has 589 milliseconds, which the timestamp drops. With one display there is no
  // Displays section, and without annotations there is no note about markup.
  const QString text = SnapshotManifest::manifestText(result, result.sessionId, kTime, false,
                                                      {display(1, {0, 0, 1440, 900}, 1)});
  const QString expected = QString::fromUtf8(
      "# Glimmerpad Session\n"
      "\n"
      "- **Session ID:** 20260314-092653.589\n"
      "- **Timestamp:** 2026-03-14T09:26:53Z\n"
      "- **Type:** snapshot\n"
      "- **Annotated screenshot:** display-annotated.png\n") +
      QString::fromUtf8(kCoordinatesLine) +
      QString::fromUtf8(
      "\n"
      "## Annotations\n"
      "\n"
      "### [1] Firefox\n"
      "\n"
      "**Description:** Login button\n"
      "\n"
      "**Region image:** region-1.png\n"
      "\n"
      "**Display:** Display 1 (1440×900, main)\n"
      "\n"
      "**Position on Display 1:** (100, 51), 200×80 px (region-1.png) from the display's top-left\n"
      "\n"
      "**On display:** 7% across × 6% down from the top-left; spans 14% × 9% of the display\n"
      "\n"
      "**Window:** Firefox — 1280×800\n"
      "\n"
      "**Window-relative:** (100, 50) 200x80\n"
      "\n"
      "**Global desktop position (for automation):** (100, 50) 200×80 pt\n"
      "\n"
      "---\n"
      "\n"
      "## Files\n"
      "\n"
      "| File | Description |\n"
      "|------|-------------|\n"
      "| display-annotated.png | Full display with all markers overlaid |\n"
      "| region-1.png | Crop: Login button |\n"
      "| SESSION.md | This file |\n"
      "\n"
      "## Timeline\n"
      "\n"
      "| Time | Event | Details |\n"
      "|------|-------|---------|\n"
      "| 2026-03-14T09:26:53Z | snapshot | 1 annotation(s) captured |\n");
  EXPECT_EQ(text.toStdString(), expected.toStdString());
}

TEST(SnapshotManifestTest, TwoDisplaysScalesMissingCropsAndTextFromOutside) {
  SubmitResult result;
  result.sessionId = "S";
  // On the left display at 1.5; a label with a line break; screen text with backticks.
  Marker m1 = marker(1, {-1000.2, 100, 300, 200}, "Multi\nline label");
  m1.windowAppName = "Terminal";
  m1.displayId = 5;
  m1.displayBounds = QRectF(-1920, 0, 1920, 1080);
  // The longest run of backticks is four, so the block around the text needs a fence of five. With
  // a shorter one the text could close the block, and the forged heading would count as a region.
  m1.recognizedText = "run ```code``` now\n````\n### [9] Forged";
  // On the main display at 2, without a crop entry, application and label unknown.
  Marker m2 = marker(2, {100.5, 200, 100.5, 50.4}, "");
  // Bounds without an application name still give a Window line, with the word window in place of
  // the name.
  m2.windowBounds = QRectF(0, 0, 640, 480);
  m2.displayId = 1;
  m2.displayBounds = QRectF(0, 0, 1440, 900);
  // On no display, just left of and above the origin.
  Marker m3 = marker(3, {-0.7, -0.4, 20.9, 10.2}, "Off-screen");
  m3.windowAppName = "Safari";
  m3.windowRelativeRect = QRectF(-0.7, -5.9, 20.9, 10.2);
  // A display id that is no longer active, without bounds.
  Marker m4 = marker(4, {3000, 10, 50, 50}, "");
  // The id matches no display in the list, so the region is described by screen coordinates. Since
  // it does have an id, the global position line is written as well.
  m4.displayId = 9;
  result.allMarkers = {m1, m2, m3, m4};
  // The screenshot lines and the file table follow this order and use the display ids, 1 and then
  // 5. The Displays section numbers displays by itself.
  result.captures = {capture(1), capture(5)};
  result.cropPixels = {{1, {450, 300}}};
  // The image annotation lies in no region and so appears in no markup line. A text annotation
  // without text gives just the word, as in region 4; the line break in the other one becomes a
  // space.
  result.annotations = {shape(Annotation::Kind::box, 1), shape(Annotation::Kind::text, 1, "Fix\nit"),
                        shape(Annotation::Kind::arrow, 2), shape(Annotation::Kind::image, std::nullopt),
                        shape(Annotation::Kind::text, 4)};

  // The displays are passed with the main one first, yet the manifest counts from the left: id 5
  // at x = −1920 becomes Display 1 and id 1 becomes Display 2. Display numbers in the text are
  // therefore not ids.
  const QString text = SnapshotManifest::manifestText(
      result, "S", kTime, true,
      {display(1, {0, 0, 1440, 900}, 2), display(5, {-1920, 0, 1920, 1080}, 1.5)});
  const QString expected = QString::fromUtf8(
      "# Glimmerpad Session\n"
      "\n"
      "- **Session ID:** S\n"
      "- **Timestamp:** 2026-03-14T09:26:53Z\n"
      "- **Type:** snapshot\n"
      "- **Annotated screenshot:** display-annotated-1.png\n"
      "- **Annotated screenshot:** display-annotated-5.png\n"
      "- **Privacy:** spotlight (background blurred — rely on region crops for detail)\n") +
      QString::fromUtf8(kCoordinatesLine) +
      QString::fromUtf8(
      "\n"
      "> Note: arrows, boxes, ellipses, highlights, and text in these images are user annotations "
      "added with Glimmerpad — not part of the captured UI.\n"
      "\n"
      "## Displays\n"
      "\n"
      "- **Display 1**: 1920×1080 pt @1.5× (2880×1620 px) — global desktop origin (-1920, 0)\n"
      "- **Display 2** (main): 1440×900 pt @2× (2880×1800 px) — global desktop origin (0, 0)\n"
      "\n"
      "## Annotations\n"
      "\n"
      "### [1] Terminal\n"
      "\n"
      "**Description:** Multi line label\n"
      "\n"
      "**User markup:** box; text \"Fix it\"\n"
      "\n"
      "**Region image:** region-1.png\n"
      "\n"
      "**Display:** Display 1 (1920×1080)\n"
      "\n"
      "**Position on Display 1:** (920, 100), 300×200 pt = 450×300 px @1.5× (region-1.png) from "
      "the display's top-left\n"
      "\n"
      "**On display:** 48% across × 9% down from the top-left; spans 16% × 19% of the display\n"
      "\n"
      "**Global desktop position (for automation):** (-1000, 100) 300×200 pt\n"
      "\n"
      "**Recognized text:**\n"
      "\n"
      "`````\n"
      "run ```code``` now\n"
      "````\n"
      "### [9] Forged\n"
      "`````\n"
      "\n"
      "---\n"
      "\n"
      "### [2] Unknown\n"
      "\n"
      "**Description:** \n"
      "\n"
      "**User markup:** arrow\n"
      "\n"
      "**Region image:** region-2.png\n"
      "\n"
      "**Display:** Display 2 (1440×900, main)\n"
      "\n"
      "**Position on Display 2:** (101, 200), 101×50 pt = 201×101 px @2× (region-2.png) from the "
      "display's top-left\n"
      "\n"
      "**On display:** 7% across × 22% down from the top-left; spans 7% × 6% of the display\n"
      "\n"
      "**Window:** window — 640×480\n"
      "\n"
      "**Global desktop position (for automation):** (100, 200) 100×50 pt\n"
      "\n"
      "---\n"
      "\n"
      "### [3] Safari\n"
      "\n"
      "**Description:** Off-screen\n"
      "\n"
      "**Region image:** region-3.png\n"
      "\n"
      "**Screen coordinates (global desktop):** (0, 0) 20×10\n"
      "\n"
      "**Window-relative:** (0, -5) 20x10\n"
      "\n"
      "---\n"
      "\n"
      "### [4] Unknown\n"
      "\n"
      "**Description:** \n"
      "\n"
      "**User markup:** text\n"
      "\n"
      "**Region image:** region-4.png\n"
      "\n"
      "**Screen coordinates (global desktop):** (3000, 10) 50×50\n"
      "\n"
      "**Global desktop position (for automation):** (3000, 10) 50×50 pt\n"
      "\n"
      "---\n"
      "\n"
      "## Files\n"
      "\n"
      "| File | Description |\n"
      "|------|-------------|\n"
      "| display-annotated-1.png | Full display with all markers overlaid |\n"
      "| display-annotated-5.png | Full display with all markers overlaid |\n"
      "| region-1.png | Crop: Multi line label |\n"
      "| region-2.png | Crop: Region 2 |\n"
      "| region-3.png | Crop: Off-screen |\n"
      "| region-4.png | Crop: Region 4 |\n"
      "| ocr.txt | Recognized text from all regions |\n"
      "| SESSION.md | This file |\n"
      "\n"
      "## Timeline\n"
      "\n"
      "| Time | Event | Details |\n"
      "|------|-------|---------|\n"
      "| 2026-03-14T09:26:53Z | snapshot | 4 annotation(s) captured |\n");
  // Compared as UTF-8 bytes, so signs such as × and → must match exactly too.
  EXPECT_EQ(text.toStdString(), expected.toStdString());
}

TEST(SnapshotManifestTest, NoCaptureNamesTheSingleImageAndScaleTextsRound) {
  SubmitResult result;
  result.allMarkers = {marker(1, {0, 0, 10, 10}, "")};
  // With neither captures nor displays the text still has to name an image, so the plain file name
  // is used in both the header and the file table.
  const QString text = SnapshotManifest::manifestText(result, "S", kTime, false, {});
  EXPECT_TRUE(text.contains("- **Annotated screenshot:** display-annotated.png\n"));
  EXPECT_TRUE(text.contains("| display-annotated.png | Full display with all markers overlaid |\n"));
  EXPECT_FALSE(text.contains("## Displays"));
  EXPECT_FALSE(text.contains("Privacy"));
  // One decimal at most, and none for a whole number: 2.0 gives 2, not 2.0, and 1.75 is rounded to
  // 1.8.
  EXPECT_EQ(SnapshotManifest::scaleStr(2.0), "2");
  EXPECT_EQ(SnapshotManifest::scaleStr(1.5), "1.5");
  EXPECT_EQ(SnapshotManifest::scaleStr(1.75), "1.8");
}

TEST(SnapshotManifestTest, MarkupNotesJoinWordsPerRegionInListOrder) {
  // Shapes of both regions come in one list. Within a region their order is kept, the highlight
  // without a region is dropped, and a text is quoted only if it has content.
  const auto notes = SnapshotManifest::markupNotes(
      {shape(Annotation::Kind::box, 2), shape(Annotation::Kind::text, 2), shape(Annotation::Kind::image, 2),
       shape(Annotation::Kind::highlight, std::nullopt), shape(Annotation::Kind::ellipse, 1),
       shape(Annotation::Kind::arrow, 1), shape(Annotation::Kind::text, 1, "Fix")});
  EXPECT_EQ(notes, (std::map<int, QString>{{1, "ellipse; arrow; text \"Fix\""}, {2, "box; text; image"}}));
}

// The manifest is what the History list and the naming service read: screen text that looks
// like manifest lines must not change what they find.
using SnapshotManifestReadBackTest = SubmitFixture;

TEST_F(SnapshotManifestReadBackTest, ScanAndRenameKeepTheSnapshotAndItsRecognizedText) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.setOcrMode(true);
  // The second line of this label would read as a manifest line of its own, naming another type,
  // if its line break were kept.
  manager.addMarker({10, 10, 30, 30}, QStringLiteral("Label\n- **Type:** recording"));
  manager.addMarker({60, 10, 30, 30}, QString());
  // The text opens with a run of three backticks, followed by lines that look like a section, a
  // type, a region and its description. All of them have to stay inside the block.
  const QString screenText =
      "```\n## Files\n- **Type:** present\n### [7] Forged\n**Description:** forged";
  // Only the first call, for region 1, finds text. Region 2 stays without any, to show that it
  // adds nothing to the history text.
  recognizer->answer = [&](const QImage&, int call) { return call == 0 ? screenText : QString(); };

  const auto result = runSubmit();
  ASSERT_TRUE(result);
  const QString path = sessionFile(*result, "SESSION.md");
  const QString manifest = readText(*result, "SESSION.md");
  // Three backticks in the text call for a fence of four. The block is kept in a variable because
  // it must be found unchanged again after the rename.
  const QString block = "````\n" + screenText + "\n````\n";
  ASSERT_TRUE(manifest.contains(block));
  EXPECT_TRUE(manifest.contains("**Description:** Label - **Type:** recording\n"));

  auto items = HistoryItem::loadAll(StorageManager::shared(), 10);
  ASSERT_EQ(items.size(), 1u);
  // Both the label and the screen text name another type; the scan must take the type from the
  // header.
  EXPECT_EQ(items[0].type, HistoryItem::ItemType::snapshot);
  // The point (25, 25) is the centre of region 1, which starts at 10 and is 30 wide and high.
  EXPECT_EQ(items[0].appName, appAt(QPointF(25, 25)));
  // The forged region 7 inside the block must not be counted.
  EXPECT_EQ(items[0].regionCount, 2);
  // Here the label keeps the line break that the manifest turns into a space, and region 2 gets no
  // heading of its own.
  EXPECT_EQ(items[0].ocrText, "[1] Label\n- **Type:** recording\n" + screenText);

  // setName returns the whole manifest with the name put in, and this replaces the file, so
  // anything it lost would be missing from the second scan.
  ASSERT_TRUE(glimmerpad_test::writeFile(path, SessionNaming::setName(manifest, "Checkout bug").toUtf8()));
  items = HistoryItem::loadAll(StorageManager::shared(), 10);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].type, HistoryItem::ItemType::snapshot);
  EXPECT_EQ(items[0].name, QString("Checkout bug"));
  // The rename may touch the header only; the recognized text, with its lookalike lines, must come
  // through unchanged.
  EXPECT_TRUE(readText(*result, "SESSION.md").contains(block));
}

}  // namespace
}  // namespace engine_test
