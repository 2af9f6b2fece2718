// Text recognition in a submit: what the recognizer is shown, "ocr.txt" and the recognized text
// of each region; markup in crops; regions with nothing to cut.
#include <QImage>

#include "SubmitFixture.h"
#include "core/MarkupColors.h"

namespace engine_test {
namespace {

// No tile can be mistaken for this colour: tileColour keeps the HSV value at 229 or less, so no
// channel goes above 229, while a match in countNear needs red and blue above 231.
const QColor kMarkup(255, 0, 255);

// Counts nearly opaque pixels whose red, green and blue each differ from the colour by less than
// 24, so slightly blended edge pixels still count. An image that could not be loaded has no pixels
// and gives 0.
int countNear(const QImage& image, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
          std::abs(c.blue() - colour.blue()) < 24 && c.alpha() > 200)
        ++n;
    }
  }
  return n;
}

Annotation box(QRectF rect, QColor colour) {
  return Annotation(QUuid::createUuid(), Annotation::Kind::box, rect.topLeft(), rect.bottomRight(),
                    Color::fromQColor(colour), 6, {}, {}, {}, 0, Annotation::Role::human, false);
}

using SubmitTextTest = SubmitFixture;

// Text recognition and the saved region image must use different pixels of the same region: markup
// drawn over text would disturb recognition, but has to be visible in the saved file.
TEST_F(SubmitTextTest, RecognizerSeesTheCropWithoutMarkupWhileTheRegionImageHasIt) {
  addTiledDisplay(1, {0, 0, 200, 100}, 2.0);
  manager.setOcrMode(true);
  manager.addMarker({10, 10, 80, 60}, QString());
  manager.addAnnotation(box({30, 30, 40, 20}, kMarkup));
  recognizer->answer = [](const QImage&, int) { return QStringLiteral("Hello"); };

  const auto result = runSubmit();
  ASSERT_TRUE(result);
  const auto seen = recognizer->images();
  ASSERT_EQ(seen.size(), 1u);
  // The region is 80 x 60 points on a display of scale 2, so the recognizer gets 160 x 120 pixels.
  EXPECT_EQ(seen[0].size(), QSize(160, 120));
  EXPECT_EQ(countNear(seen[0], kMarkup), 0);
  const QImage crop(sessionFile(*result, "region-1.png"));
  // The box lies wholly inside the region and measures 80 x 40 pixels at this scale. Its outline
  // alone runs about 240 pixels, well above the limit of 100.
  EXPECT_GT(countNear(crop, kMarkup), 100);
  const QImage display(sessionFile(*result, "display-annotated.png"));
  EXPECT_GT(countNear(display, kMarkup), 100);
  EXPECT_EQ(result->annotations[0].regionIndex, 1);
  EXPECT_EQ(result->annotations[0].displayId, 1u);
  // A single unlabelled region: the text alone.
  EXPECT_EQ(readText(*result, "ocr.txt"), "Hello");
  EXPECT_EQ(result->copiedOcrText, QString("Hello"));
  EXPECT_EQ(clipboard->text(), QString("Hello"));
}

TEST_F(SubmitTextTest, OcrTextHasOneSectionPerRegionWithTextInIndexOrder) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.setOcrMode(true);
  manager.addMarker({10, 10, 30, 30}, QStringLiteral("Title"));
  manager.addMarker({60, 10, 30, 30}, QStringLiteral("Nothing here"));
  manager.addMarker({110, 10, 30, 30}, QString());
  // Calls are numbered from 0, so call 1 is the second region and finds nothing. The others answer
  // with call + 1, which equals the region's index only while regions are recognized one by one in
  // index order.
  recognizer->answer = [](const QImage&, int call) {
    return call == 1 ? QString() : QStringLiteral("text %1\nline two").arg(call + 1);
  };

  const auto result = runSubmit();
  ASSERT_TRUE(result);
  // The region without text loses its whole section, label included, and the third keeps its
  // number 3 instead of moving up.
  const QString expected = "[1] Title\ntext 1\nline two\n\n[3]\ntext 3\nline two";
  EXPECT_EQ(readText(*result, "ocr.txt"), expected);
  EXPECT_EQ(result->copiedOcrText, expected);
  EXPECT_EQ(result->allMarkers[0].recognizedText, QString("text 1\nline two"));
  // A region without recognized text holds no value, not an empty string.
  EXPECT_EQ(result->allMarkers[1].recognizedText, std::nullopt);
  EXPECT_EQ(result->allMarkers[2].recognizedText, QString("text 3\nline two"));
  // Display copies are taken before recognition.
  EXPECT_EQ(result->captures[0].markers[0].recognizedText, std::nullopt);
}

TEST_F(SubmitTextTest, NoTextAnywhereOrOcrOffWritesNoOcrFile) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  // No answer is scripted, so the recognizer returns no lines. The first round covers recognition
  // that finds nothing, the second a submit with OCR off.
  for (bool ocr : {true, false}) {
    // A submit leaves its markers in the manager. Without this the second round would submit the
    // first round's region as well.
    manager.clearAll();
    manager.setOcrMode(ocr);
    manager.addMarker({10, 10, 30, 30}, QString());
    const auto result = runSubmit();
    ASSERT_TRUE(result);
    EXPECT_FALSE(sessionFiles(*result).contains("ocr.txt"));
    EXPECT_EQ(result->copiedOcrText, std::nullopt);
    EXPECT_EQ(result->allMarkers[0].recognizedText, std::nullopt);
    clock->advanceMs(1000);
  }
  // Recognition ran only in OCR mode.
  EXPECT_EQ(recognizer->images().size(), 1u);
}

TEST_F(SubmitTextTest, RegionWithoutWidthOrHeightIsSkippedAndNeverRecognized) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.setOcrMode(true);
  manager.addMarker({10, 10, 0, 40}, QString());    // no width
  manager.addMarker({40, 10, 30, 0.3}, QString());  // less than a pixel high
  manager.addMarker({80, 10, 30, 30}, QString());
  recognizer->answer = [](const QImage&, int) { return QStringLiteral("x"); };

  const auto result = runSubmit();
  ASSERT_TRUE(result);
  EXPECT_EQ(sessionFiles(*result),
            QStringList({"SESSION.md", "display-annotated.png", "ocr.txt", "region-3.png"}));
  // Crop sizes are keyed by region index, so skipped regions leave gaps and the remaining one
  // stays under 3.
  EXPECT_EQ(result->cropPixels, (std::map<int, CropPixels>{{3, {30, 30}}}));
  for (const QImage& image : recognizer->images()) EXPECT_FALSE(image.isNull() || image.width() <= 0 || image.height() <= 0);
  // The single call belongs to region 3, which shows that the two regions without pixels never
  // reached the recognizer.
  EXPECT_EQ(recognizer->images().size(), 1u);
}

TEST_F(SubmitTextTest, MarkupGoesToTheLowerRegionAndOnlyIntoItsOwnDisplaysCrop) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  addTiledDisplay(2, {-200, 0, 200, 100}, 1.0);
  manager.addMarker({20, 20, 60, 40}, QString());    // 1
  manager.addMarker({50, 30, 60, 40}, QString());    // 2, overlaps 1
  manager.addMarker({-50, 10, 60, 30}, QString());   // 3, centre at x = -20: left display
  manager.addAnnotation(box({55, 35, 10, 10}, kMarkup));   // anchor in the overlap
  // This box spans x = -5 to 5, across the edge the two displays share. Its top left corner is on
  // the left display, yet display 1 is expected below, so that corner does not decide the display.
  manager.addAnnotation(box({-5, 15, 10, 10}, kMarkup));   // in region 3, on the main display
  manager.addAnnotation(box({150, 80, 10, 10}, kMarkup));  // in no region

  const auto result = runSubmit();
  ASSERT_TRUE(result);
  const auto& a = result->annotations;
  // Both region 1 and region 2 contain this box; the lower index wins.
  EXPECT_EQ(a[0].regionIndex, 1);
  EXPECT_EQ(a[1].regionIndex, 3);
  EXPECT_EQ(a[1].displayId, 1u);
  EXPECT_EQ(a[2].regionIndex, std::nullopt);
  EXPECT_GT(countNear(QImage(sessionFile(*result, "region-1.png")), kMarkup), 0);
  // Region 3 is cropped from the left display's capture. The second box belongs to the region by
  // index but to the main display by its pixels, so it is not drawn here.
  EXPECT_EQ(countNear(QImage(sessionFile(*result, "region-3.png")), kMarkup), 0);
  // The main display's image has all three of its shapes; the left one has none.
  EXPECT_GT(countNear(QImage(sessionFile(*result, "display-annotated-1.png")), kMarkup), 150);
  EXPECT_EQ(countNear(QImage(sessionFile(*result, "display-annotated-2.png")), kMarkup), 0);
}

TEST_F(SubmitTextTest, FrontWindowUnderTheCentreIsAttributed) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  FakeWindow front;
  front.id = 7;
  front.pid = 7;
  front.ownerName = QStringLiteral("Front");
  front.bounds = QRectF(20, 20, 100, 60);
  // The tiles already cover the display, so the window has to go in front of them to be the one
  // found under the region's centre at (50, 40).
  desktop->addWindow(front, /*atFront=*/true);
  manager.addMarker({40, 30, 20, 20}, QString());
  const auto result = runSubmit();
  ASSERT_TRUE(result);
  const Marker& m = result->allMarkers[0];
  EXPECT_EQ(m.windowAppName, QString("Front"));
  EXPECT_EQ(m.windowBounds, QRectF(20, 20, 100, 60));
  // The region's origin relative to the window: 40 - 20 = 20 across and 30 - 20 = 10 down, with
  // the size unchanged.
  EXPECT_EQ(m.windowRelativeRect, QRectF(20, 10, 20, 20));
  EXPECT_EQ(result->captures[0].appName, "Front");
  // The state keeps the attribution until the submit action clears it.
  EXPECT_EQ(manager.markers()[0].windowAppName, QString("Front"));
  EXPECT_EQ(manager.markers()[0].displayId, 1u);
}

TEST_F(SubmitTextTest, NoMarkersNoFolderAndAFailedCaptureLeavesTheOtherDisplay) {
  // With no markers a submit ends before it creates a folder or hides the overlay, so nothing has
  // to be undone.
  EXPECT_FALSE(runSubmit().has_value());
  EXPECT_TRUE(sessionFolders().isEmpty());
  EXPECT_EQ(hider->hideCount, 0);

  desktop->addDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.addMarker({10, 10, 20, 20}, QString());
  // From here the display's capture fails. The submit still returns a result and writes the
  // manifest, but without a capture there is no display image and no crop.
  desktop->failCaptures(QStringLiteral("no pixels"));
  const auto result = runSubmit();
  ASSERT_TRUE(result);
  EXPECT_TRUE(log.contains("glimmerpad: display capture error: no pixels"));
  EXPECT_TRUE(result->captures.empty());
  EXPECT_EQ(sessionFiles(*result), QStringList{"SESSION.md"});
  EXPECT_TRUE(result->cropPixels.empty());
}

}  // namespace
}  // namespace engine_test
