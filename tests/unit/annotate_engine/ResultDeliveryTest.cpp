// Where a submit's result goes: the clipboard (text, recognized text or an image) or a send
// target through the paste driver, with the fallback left on the clipboard and the outcome that
// the submit action reports.
#include "SubmitFixture.h"
#include "annotate/ResultDelivery.h"

namespace engine_test {
namespace {

// Runs a whole submit for each row of a table, with two regions on one display, and compares the
// clipboard, the reported outcome and the list of calls the paste driver recorded. The modes, the
// target and the driver's behaviour must be set before runSubmit, since delivery happens inside
// it. The table checks which content is chosen and takes the expected text from ResultDelivery
// itself; the exact wording is pinned by the text tests, which build a SubmitResult by hand. The
// last tests run a submit again for a crop that is gone and for the thumbnail.
const SendTarget kClaude{"Claude", "com.anthropic.claudefordesktop", SendTargetKind::ai};
// The kind decides what is sent. An ai target gets the images and then a text about them, unless
// image mode is on; a comms target gets images only.
const SendTarget kSlack{"Slack", "com.tinyspeck.slackmacgap", SendTargetKind::comms};

// What the clipboard must hold once the submit is over, whether put there as the result, as the
// last thing pasted or as the fallback of a failed send.
enum class Clip { summary, ocrText, metadata, lastCrop };

// The outcome stays unset when no send was tried. Otherwise it says whether the send worked, then
// the images pasted and the images to send: the pasted text is not counted, so two images plus
// metadata still give 2 of 2.
struct DeliveryCase {
  const char* name;
  bool ocr = false, image = false, send = false;
  std::optional<SendTarget> target;
  bool running = true, keepsFocus = true;
  bool textFound = false;
  Clip clipboard;
  std::optional<SendOutcome> outcome;
  QStringList driverCalls;
};

// Values are positional, in the order of the struct. The crops are 30x30 for region 1 and 40x20
// for region 2, so the driver calls show the order of sending and 40x20 is the last crop. A target
// that is not running stops after the activate call. One that refuses focus gets its first image
// written but not pasted, and the summary must then replace that image on the clipboard.
const DeliveryCase kDeliveryCases[] = {
    {"SummaryText", false, false, false, std::nullopt, true, true, false, Clip::summary,
     std::nullopt, {}},
    {"ImageModeCopiesTheLastCrop", false, true, false, std::nullopt, true, true, false,
     Clip::lastCrop, std::nullopt, {}},
    {"RecognizedText", true, false, false, std::nullopt, true, true, true, Clip::ocrText,
     std::nullopt, {}},
    {"OcrWithoutText", true, false, false, std::nullopt, true, true, false, Clip::summary,
     std::nullopt, {}},
    {"SendOnWithoutTarget", false, false, true, std::nullopt, true, true, false, Clip::summary,
     std::nullopt, {}},
    {"SendOffKeepsTheTargetUnused", false, false, false, kClaude, true, true, false,
     Clip::summary, std::nullopt, {}},
    {"AiTargetGetsImagesAndMetadata", false, false, true, kClaude, true, true, false,
     Clip::metadata, SendOutcome{true, 2, 2},
     {"activate com.anthropic.claudefordesktop", "writeImage 30x30", "paste",
      "writeImage 40x20", "paste", "writeText", "paste"}},
    {"AiTargetInImageModeGetsImagesOnly", false, true, true, kClaude, true, true, false,
     Clip::lastCrop, SendOutcome{true, 2, 2},
     {"activate com.anthropic.claudefordesktop", "writeImage 30x30", "paste",
      "writeImage 40x20", "paste"}},
    {"ChatTargetGetsImagesOnly", false, false, true, kSlack, true, true, false, Clip::lastCrop,
     SendOutcome{true, 2, 2},
     {"activate com.tinyspeck.slackmacgap", "writeImage 30x30", "paste", "writeImage 40x20",
      "paste"}},
    {"TargetNotRunning", false, false, true, kClaude, false, true, false, Clip::summary,
     SendOutcome{false, 0, 2}, {"activate com.anthropic.claudefordesktop"}},
    {"TargetRefusingFocus", false, false, true, kClaude, true, false, false, Clip::summary,
     SendOutcome{false, 0, 2}, {"activate com.anthropic.claudefordesktop", "writeImage 30x30"}},
    {"ChatTargetNotRunningStillGetsTheImage", false, false, true, kSlack, false, true, false,
     Clip::lastCrop, SendOutcome{false, 0, 2}, {"activate com.tinyspeck.slackmacgap"}},
};

class ResultDeliveryTest : public SubmitFixture,
                           public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(ResultDeliveryTest, DeliversToTheClipboardOrTheTarget) {
  const DeliveryCase& c = GetParam();
  // At scale 1 a crop has as many pixels as its region has points, which is why the table can name
  // 30x30 and 40x20.
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.addMarker({10, 10, 30, 30}, QStringLiteral("Menu"));
  manager.addMarker({60, 10, 40, 20}, QString());
  // The modes as the toolbar leaves them.
  manager.setDirectSend(c.send);
  manager.setImageMode(c.image);
  manager.setOcrMode(c.ocr);
  manager.setCurrentSendTarget(c.target);
  driver->running = c.running;
  driver->keepsFocus = c.keepsFocus;
  // Only region 2 has text; the clipboard gets it exactly, combining accent and emoji included.
  const QString kText = QString::fromUtf8("Cafe\u0301 👍🏽!");
  // Recognition calls count from zero, so call 1 is region 2. The empty answer for region 1 must
  // add nothing, not even a line break. The lambda refers to kText, which lives until the submit
  // is done.
  if (c.textFound)
    recognizer->answer = [&](const QImage&, int call) { return call == 1 ? kText : QString(); };
  // An outcome of an earlier send must not outlive this delivery.
  manager.setLastSendOutcome(SendOutcome{true, 7, 7});

  const auto result = runSubmit();
  ASSERT_TRUE(result);
  // In the rows without a send this expects no value, so the 7 of 7 set above has to be cleared
  // and not merely left unreplaced.
  EXPECT_EQ(manager.lastSendOutcome(), c.outcome);
  EXPECT_EQ(driver->calls, c.driverCalls);

  // The texts show the session folder in its short form under the home directory, so the expected
  // text has to be built with the same form.
  const QString path = StorageManager::shared().displayPath(sessionDir(*result));
  EXPECT_TRUE(path.startsWith("~/"));
  switch (c.clipboard) {
    case Clip::summary:
      EXPECT_EQ(clipboard->text(), ResultDelivery::normalClipboardText(*result, path, false));
      break;
    case Clip::ocrText:
      EXPECT_EQ(clipboard->text(), kText);
      break;
    case Clip::metadata:
      // Only rows with a target expect metadata, so the target is set whenever this is reached.
      EXPECT_EQ(clipboard->text(), ResultDelivery::directSendMetadataText(*result, path, *c.target));
      break;
    case Clip::lastCrop:
      // Text must be absent, not empty: the image replaces whatever text the clipboard had.
      EXPECT_EQ(clipboard->text(), std::nullopt);
      EXPECT_EQ(clipboard->image().size(), QSize(40, 20));
      break;
  }
  // The manifest comes only after delivery.
  EXPECT_TRUE(QFile::exists(sessionFile(*result, "SESSION.md")));
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ResultDeliveryTest, ::testing::ValuesIn(kDeliveryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the texts ---

Marker region(int index, QString label, std::optional<QString> app, std::optional<uint32_t> display) {
  Marker m;
  m.index = index;
  m.label = label;
  m.windowAppName = app;
  m.displayId = display;
  return m;
}

CaptureWithMarkers capture(uint32_t id, QString app) {
  CaptureWithMarkers c;
  c.displayId = id;
  c.appName = app;
  return c;
}

// The region is set by hand, because no submit runs here to work it out from the arrow's tip.
Annotation arrowIn(int region) {
  Annotation a(QUuid::createUuid(), Annotation::Kind::arrow, {0, 0}, {1, 1}, Color(), 3, {}, {},
               {}, 0, Annotation::Role::human, false);
  a.regionIndex = region;
  return a;
}

TEST(ResultDeliveryTextTest, SummaryListsEachCaptureApplicationOnceAndEveryRegion) {
  SubmitResult r;
  // Region 2's application, Unknown, must not appear in the heading: the names come from the
  // captures, and Safari, which both have, is listed once.
  r.allMarkers = {region(1, "Save", "Safari", 1), region(2, "", "Unknown", 2),
                  region(3, "", "Safari", 1)};
  r.captures = {capture(1, "Safari"), capture(2, "Safari")};
  r.annotations = {arrowIn(2)};
  // With two captures each file name carries its display id. The last argument adds the privacy
  // line.
  EXPECT_EQ(ResultDelivery::normalClipboardText(r, "~/s", true).toStdString(),
            QString::fromUtf8(
                "[Glimmerpad] 3 annotation(s) on Safari\n"
                "Screenshot (Safari): ~/s/display-annotated-1.png\n"
                "Screenshot (Safari): ~/s/display-annotated-2.png\n"
                "Manifest: ~/s/SESSION.md\n"
                "Privacy: spotlight on — background blurred; use region crops for detail.\n"
                "Note: arrows, boxes, ellipses, highlights, and text in these images are user "
                "annotations added with Glimmerpad — not part of the captured UI.\n"
                "  [1] Save → ~/s/region-1.png\n"
                "  [2] region → ~/s/region-2.png — markup: arrow\n"
                "  [3] region → ~/s/region-3.png\n")
                .toStdString());
}

TEST(ResultDeliveryTextTest, MetadataCountsPositionsFromZeroAndNamesUnlabelledRegionsByApp) {
  SubmitResult r;
  // A label wins over the application. Without a label the application is named, except for
  // Unknown, which is treated as no name and leaves the bare word region.
  r.allMarkers = {region(1, "", "Unknown", 1), region(2, "", "Safari", 1), region(3, "Go", {}, 1)};
  r.captures = {capture(1, "Unknown")};
  r.annotations = {arrowIn(3)};
  // The bracketed numbers are positions among the attached images and so start at 0: region 3 is
  // listed as [2].
  EXPECT_EQ(ResultDelivery::directSendMetadataText(r, "~/s", kClaude).toStdString(),
            QString::fromUtf8(
                "[Glimmerpad] 3 region(s) sent as images → Claude\n"
                "Note: arrows, boxes, ellipses, highlights, and text in these images are user "
                "annotations added with Glimmerpad — not part of the captured UI.\n"
                "Attached images, in order:\n"
                "  [0] region\n"
                "  [1] region in Safari\n"
                "  [2] Go — markup: arrow\n"
                "Full screenshot (not attached): {~/s/display-annotated.png}\n"
                "Manifest: {~/s/SESSION.md}\n")
                .toStdString());
  SubmitResult none;
  // With no captures the list of applications is empty, which leaves a space before the line
  // break, and the image gets its plain name without an id.
  EXPECT_TRUE(ResultDelivery::normalClipboardText(none, "~/s", false)
                  .startsWith("[Glimmerpad] 0 annotation(s) on \nScreenshot: ~/s/display-annotated.png\n"));
}

TEST_F(SubmitFixture, ImageModeWithoutTheChosenImageLeavesTheSummaryOnTheClipboard) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.addMarker({10, 10, 30, 30}, QString());
  manager.setImageMode(true);
  auto result = runSubmit();
  ASSERT_TRUE(result);
  result->cropImages.clear();  // as when the crop could not be made
  // The submit already put the crop on the clipboard, so finding text afterwards shows that this
  // second call replaced it.
  ResultDelivery::copyToClipboard(StorageManager::shared(), *result, true, false);
  EXPECT_EQ(clipboard->text(),
            ResultDelivery::normalClipboardText(
                *result, StorageManager::shared().displayPath(sessionDir(*result)), false));
}

TEST_F(SubmitFixture, ThumbnailIsMadeFromTheFirstDisplayBeforeTheSubmitReturns) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.addMarker({10, 10, 30, 30}, QString());
  const auto result = runSubmit();
  ASSERT_TRUE(result);
  // Read at once, without waiting for anything, so the file must be complete when the submit
  // returns.
  const QImage thumbnail(sessionFile(*result, "thumbnail.png"));
  // A display of 200x100 is enlarged to 400x200, keeping its proportions.
  EXPECT_EQ(thumbnail.size(), QSize(400, 200));
}

}  // namespace
}  // namespace engine_test
