// The annotate state: numbering and colours of regions, the mode switches and their stored image
// mode, the selection rule, annotations, and the geometry of a region's corners and border.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "annotate/MarkerManager.h"
#include "core/MarkerPalette.h"
#include "core/MarkupStateStore.h"
#include "core/Preferences.h"
#include "core/StorageManager.h"

using namespace vm;

namespace {

// Drives a MarkerManager directly, one call at a time, and reads its public state after each.
// Every manager is built on the shared storage and preferences, so the image mode that one manager
// stores is there for the next; the mode tests rely on that. Annotations come from one helper that
// gives each a new id, and updates and removals go by id, so equal points do not make two shapes
// the same. The geometry tests need no manager: they set a Marker's rectangle and check which
// corner, border band or new rectangle results.
Annotation shapeAt(QPointF a, QPointF b, Annotation::Kind kind = Annotation::Kind::box) {
  return Annotation(QUuid::createUuid(), kind, a, b, Color(), 3, {}, {}, {}, 0,
                    Annotation::Role::human, false);
}

TEST(MarkerStateTest, RegionsAreNumberedFromOneAndTakeTheBorderColoursInTurn) {
  MarkerManager manager(StorageManager::shared(), Preferences::shared());
  QSignalSpy changed(&manager, &MarkerManager::markersChanged);
  for (int i = 0; i < 9; ++i) manager.addMarker(QRectF(i * 10, 0, 5, 5), QString());
  EXPECT_EQ(changed.count(), 9);
  const auto& border = MarkerPalette::border();
  // The ninth region, p = 8, gets index 9 but colour 8 % 8 = 0: numbers go on while the palette
  // starts over.
  for (size_t p = 0; p < 9; ++p) {
    const Marker& m = manager.markers()[p];
    EXPECT_EQ(m.index, int(p) + 1);
    EXPECT_EQ(m.color, border[p % 8]);
    // Adding takes only a rectangle and a label, so window, display and recognized text must still
    // be unset; code that reads them has to expect them absent.
    EXPECT_FALSE(m.windowAppName || m.windowBounds || m.windowRelativeRect || m.displayId ||
                 m.displayBounds || m.recognizedText);
  }
  EXPECT_EQ(manager.markers()[8].color, border[0]);
}

TEST(MarkerStateTest, RemovingARegionRenumbersAndRecoloursTheRest) {
  MarkerManager manager(StorageManager::shared(), Preferences::shared());
  manager.addMarker({0, 0, 5, 5}, "first");
  const Marker second = manager.addMarker({10, 0, 5, 5}, "second");
  manager.addMarker({20, 0, 5, 5}, "third");
  // Index and colour follow the position in the list. When the second of three goes, the third
  // becomes index 2 with border()[1], while its label and rectangle stay as they were.
  manager.removeMarker(second.id);
  ASSERT_EQ(manager.markers().size(), 2u);
  EXPECT_EQ(manager.markers()[0].label, "first");
  EXPECT_EQ(manager.markers()[1].label, "third");
  EXPECT_EQ(manager.markers()[1].index, 2);
  EXPECT_EQ(manager.markers()[1].color, MarkerPalette::border()[1]);
  EXPECT_EQ(manager.markers()[1].rect, QRectF(20, 0, 5, 5));

  // Neither id belongs to a region. Both calls must leave the list alone, so an id that has gone
  // stale does no harm to the regions that remain.
  manager.updateLabel(QUuid::createUuid(), "nobody");
  manager.removeMarker(QUuid::createUuid());
  EXPECT_EQ(manager.markers()[0].label, "first");
  manager.updateLabel(manager.markers()[0].id, "renamed");
  EXPECT_EQ(manager.markers()[0].label, "renamed");
}

TEST(MarkerStateTest, ModeSwitchesExcludeOcrFromImageAndSend) {
  // One row holds the three switches before a single call and the three expected after it. Ocr
  // excludes the other two, whereas image and send may be on together, so no row starts with ocr
  // beside another mode.
  struct Case {
    const char* name;
    bool ocr, image, send;                 // before
    std::function<void(MarkerManager&)> call;
    bool wantOcr, wantImage, wantSend;     // after
  };
  const Case cases[] = {
      {"ocr on turns image and send off", false, true, true,
       [](auto& m) { m.setOcrMode(true); }, true, false, false},
      {"image on turns ocr off", true, false, false,
       [](auto& m) { m.setImageMode(true); }, false, true, false},
      {"send on turns ocr off", true, false, false,
       [](auto& m) { m.setDirectSend(true); }, false, false, true},
      {"image on keeps send", false, false, true,
       [](auto& m) { m.setImageMode(true); }, false, true, true},
      {"send on keeps image", false, true, false,
       [](auto& m) { m.setDirectSend(true); }, false, true, true},
      {"ocr off changes nothing else", true, false, false,
       [](auto& m) { m.setOcrMode(false); }, false, false, false},
      {"image off keeps send", false, true, true,
       [](auto& m) { m.setImageMode(false); }, false, false, true},
  };
  for (const auto& c : cases) {
    MarkerManager m(StorageManager::shared(), Preferences::shared());
    // Ocr is set last. A row that asked for ocr together with image or send would start with ocr
    // alone, not with the state it names.
    if (c.image) m.setImageMode(true);
    if (c.send) m.setDirectSend(true);
    if (c.ocr) m.setOcrMode(true);
    c.call(m);
    EXPECT_EQ(m.ocrMode(), c.wantOcr) << c.name;
    EXPECT_EQ(m.imageMode(), c.wantImage) << c.name;
    EXPECT_EQ(m.directSendMode(), c.wantSend) << c.name;
    // The preferences outlive the manager of one row. The second row leaves true stored, so the
    // third, which expects false, passes only if its own steps store the change.
    EXPECT_EQ(Preferences::shared().boolValue("ImageMode"), c.wantImage) << c.name;
  }
}

TEST(MarkerStateTest, ImageModeIsStoredAndRestored) {
  {
    MarkerManager fresh(StorageManager::shared(), Preferences::shared());
    fresh.setOcrMode(true);
    // A restore with nothing to restore must not act like switching image mode on, which would
    // turn ocr off.
    fresh.restoreImageMode();  // nothing stored
    EXPECT_FALSE(fresh.imageMode());
    EXPECT_TRUE(fresh.ocrMode());
  }
  MarkerManager first(StorageManager::shared(), Preferences::shared());
  first.setImageMode(true);
  EXPECT_EQ(Preferences::shared().boolValue("ImageMode"), true);
  MarkerManager next(StorageManager::shared(), Preferences::shared());  // a new launch
  next.setOcrMode(true);
  EXPECT_FALSE(next.imageMode());
  next.assignImageMode(false);
  // Image mode is off in the manager here, so true is written straight into the preferences; only
  // the restore can then bring it in.
  Preferences::shared().setBool("ImageMode", true);
  next.restoreImageMode();
  EXPECT_TRUE(next.imageMode());
  // A restored true follows the same exclusion as setImageMode(true) and turns ocr off.
  EXPECT_FALSE(next.ocrMode());
}

TEST(MarkerStateTest, ToolAssignmentAppliesTheSelectionRuleEveryTime) {
  MarkerManager manager(StorageManager::shared(), Preferences::shared());
  // The same object seen through its MarkupStateStore interface: a tool set this way must apply
  // the rule just as a call on the manager does.
  MarkupStateStore& store = manager;
  const auto markerId = manager.addMarker({0, 0, 5, 5}, {}).id;
  const auto shape = shapeAt({0, 0}, {5, 5});
  manager.addAnnotation(shape);
  manager.setSelectedMarkerId(markerId);
  // Adding the shape selected it, and selecting the region did not undo that. Both selections can
  // be set at once; it is the tool assignment that clears one of them.
  ASSERT_EQ(manager.selectedAnnotationId(), shape.id);

  // An early return for an unchanged tool would break this. The region tool drops the annotation
  // selection and keeps the region's.
  store.setCurrentTool(AnnotationTool::region);  // already the tool: still clears
  EXPECT_EQ(manager.selectedAnnotationId(), std::nullopt);
  EXPECT_EQ(manager.selectedMarkerId(), markerId);

  manager.setSelectedAnnotationId(shape.id);
  // The select tool works the other way round: the region selection goes and the annotation stays
  // selected.
  manager.setCurrentTool(AnnotationTool::select);
  EXPECT_EQ(manager.selectedMarkerId(), std::nullopt);
  EXPECT_EQ(manager.selectedAnnotationId(), shape.id);
}

TEST(MarkerStateTest, AnnotationsSelectOnAddAndClearTheSelectionOnlyWhenItGoes) {
  MarkerManager manager(StorageManager::shared(), Preferences::shared());
  QSignalSpy changed(&manager, &MarkerManager::annotationsChanged);
  const auto a = shapeAt({0, 0}, {5, 5});
  const auto b = shapeAt({10, 0}, {15, 5});
  manager.addAnnotation(a);
  manager.addAnnotation(b);
  EXPECT_EQ(manager.selectedAnnotationId(), b.id);
  // The removed shape is not the selected one, so the selection has to stay on b.
  manager.removeAnnotation(a.id);
  EXPECT_EQ(manager.selectedAnnotationId(), b.id);

  // The moved copy keeps its id, which is how the update finds the entry to replace: start (10, 0)
  // plus (1, 1) gives (11, 1). With a removed, b is at position 0.
  auto moved = b.moved({1, 1});
  manager.updateAnnotation(moved);
  EXPECT_EQ(manager.annotations()[0].start, QPointF(11, 1));
  // An update replaces and must not insert, so the list still has one entry.
  manager.updateAnnotation(shapeAt({50, 50}, {60, 60}));  // unknown id
  EXPECT_EQ(manager.annotations().size(), 1u);

  manager.removeAnnotation(b.id);
  EXPECT_EQ(manager.selectedAnnotationId(), std::nullopt);
  // A lower bound only: it leaves open whether the update with an unknown id sends the signal too.
  EXPECT_GE(changed.count(), 4);
}

TEST(MarkerStateTest, ClearAllEmptiesListsAndSelectionsAndKeepsModesAndTools) {
  MarkerManager manager(StorageManager::shared(), Preferences::shared());
  manager.setSpotlightMode(true);
  manager.setImageMode(true);
  manager.setDirectSend(true);
  manager.setMarkupMode(true);
  manager.setCurrentTool(AnnotationTool::arrow);
  manager.setMarkupStrokeWidth(11);
  const auto marker = manager.addMarker({0, 0, 5, 5}, {});
  manager.addAnnotation(shapeAt({0, 0}, {5, 5}));
  // The added shape is already selected, so from here both selections are set and clearAll has two
  // to drop.
  manager.setSelectedMarkerId(marker.id);
  manager.clearAll();
  EXPECT_TRUE(manager.markers().empty());
  EXPECT_TRUE(manager.annotations().empty());
  EXPECT_EQ(manager.selectedAnnotationId(), std::nullopt);
  EXPECT_EQ(manager.selectedMarkerId(), std::nullopt);
  EXPECT_TRUE(manager.spotlightMode() && manager.imageMode() && manager.directSendMode() &&
              manager.markupMode());
  EXPECT_EQ(manager.currentTool(), AnnotationTool::arrow);
  EXPECT_EQ(manager.markupStrokeWidth(), 11);
}

TEST(MarkerStateTest, RegionOfAnAnnotationIsTheFirstRegionHoldingItsAnchor) {
  MarkerManager manager(StorageManager::shared(), Preferences::shared());
  manager.addMarker({0, 0, 100, 100}, {});
  manager.addMarker({50, 50, 100, 100}, {});
  const std::vector<Marker>& markers = manager.markers();
  // The regions overlap between 50 and 100. This shape lies wholly in the overlap, and the earlier
  // region wins; the next one lies only in the second.
  EXPECT_EQ(MarkerManager::resolveRegionIndex(shapeAt({60, 60}, {80, 80}), markers), 1);
  EXPECT_EQ(MarkerManager::resolveRegionIndex(shapeAt({110, 110}, {130, 130}), markers), 2);
  // An arrow belongs where its tip is; right and bottom edges are outside.
  EXPECT_EQ(MarkerManager::resolveRegionIndex(
                shapeAt({10, 10}, {150, 120}, Annotation::Kind::arrow), markers),
            std::nullopt);
  // The tip (100, 40) is on the right edge of region 1 and above region 2, which starts at y = 50.
  // The tail at (10, 10) lies in region 1 but does not count.
  EXPECT_EQ(MarkerManager::resolveRegionIndex(
                shapeAt({10, 10}, {100, 40}, Annotation::Kind::arrow), markers),
            std::nullopt);
  // The tip is exactly the top-left corner of region 1: left and top edges count as inside.
  EXPECT_EQ(MarkerManager::resolveRegionIndex(
                shapeAt({500, 500}, {0, 0}, Annotation::Kind::arrow), markers),
            1);
}

TEST(MarkerGeometryTest, CornerHandleTakesTheNearestWithinToleranceEarlierOnTies) {
  Marker m;
  m.rect = QRectF(100, 100, 50, 50);
  using H = Annotation::Handle;
  EXPECT_EQ(m.cornerHandle({112, 100}, 12), H::topLeft);  // exactly at the tolerance
  EXPECT_EQ(m.cornerHandle({113, 100}, 12), std::nullopt);
  EXPECT_EQ(m.cornerHandle({148, 151}, 12), H::bottomRight);
  Marker thin;
  // With no height, the corners fall in pairs on (0, 0) and (10, 0), each 5 away from the point,
  // so the order of the list decides.
  thin.rect = QRectF(0, 0, 10, 0);
  EXPECT_EQ(thin.cornerHandle({5, 0}, 12), H::topLeft);  // equal to topLeft and topRight
  Marker dot;
  dot.rect = QRectF(5, 5, 0, 0);
  EXPECT_EQ(dot.cornerHandle({5, 5}, 1), H::topLeft);
  const auto corners = m.cornerHandles();
  // The order of the handles is part of the contract, because ties go to the earlier one.
  EXPECT_EQ(corners[1], std::make_pair(H::topRight, QPointF(150, 100)));
  EXPECT_EQ(corners[2], std::make_pair(H::bottomLeft, QPointF(100, 150)));
}

TEST(MarkerGeometryTest, BorderIsTheBandAroundTheEdge) {
  Marker m;
  m.rect = QRectF(0, 0, 100, 100);
  // With tolerance 8 the band runs from −8 to 8 around the left edge. The outer limit itself
  // belongs to it; −9 is outside and 50 is in the interior.
  EXPECT_TRUE(m.isOnBorder({-8, 50}, 8));
  EXPECT_TRUE(m.isOnBorder({7.9, 50}, 8));
  EXPECT_FALSE(m.isOnBorder({50, 50}, 8));
  EXPECT_FALSE(m.isOnBorder({-9, 50}, 8));
  Marker small;
  // Taking 8 off both sides leaves 10 − 16 = −6, so no interior remains and even the centre
  // counts.
  small.rect = QRectF(0, 0, 10, 10);
  EXPECT_TRUE(small.isOnBorder({5, 5}, 8));  // too small for an inside: all border
  EXPECT_TRUE(small.isOnBorder({-8, 17}, 8));
}

TEST(MarkerGeometryTest, DraggedCornerReshapesAgainstTheOppositeCorner) {
  using H = Annotation::Handle;
  const QRectF r(100, 100, 50, 50);
  // The opposite corner (150, 150) stays put. Dragging past it to (200, 180) flips the rectangle
  // instead of giving a negative size: 50 wide and 30 high from (150, 150).
  EXPECT_EQ(Marker::reshapedRect(r, H::topLeft, {200, 180}), QRectF(150, 150, 50, 30));
  EXPECT_EQ(Marker::reshapedRect(r, H::topRight, {160, 90}), QRectF(100, 90, 60, 60));
  EXPECT_EQ(Marker::reshapedRect(r, H::bottomLeft, {90, 160}), QRectF(90, 100, 60, 60));
  EXPECT_EQ(Marker::reshapedRect(r, H::bottomRight, {80, 70}), QRectF(80, 70, 20, 30));
  // The rotate handle is no corner; it is treated like bottomRight, with (100, 100) fixed.
  EXPECT_EQ(Marker::reshapedRect(r, H::rotate, {120, 130}), QRectF(100, 100, 20, 30));
}

}  // namespace
