// What a submit writes for each region and display: the pixels of each crop, file names,
// crop sizes, display attribution, the order of the captures and the log lines.
#include <QImage>

#include "SubmitFixture.h"

namespace engine_test {
namespace {

struct DisplaySpec {
  uint32_t id;
  QRectF frame;
  double scale;
};

struct CropCase {
  const char* name;
  std::vector<DisplaySpec> displays;  // platform order
  std::vector<QRectF> regions;        // global points
  QStringList files;                  // the session folder afterwards
  std::map<int, CropPixels> cropPixels;
  std::vector<std::optional<uint32_t>> regionDisplays;
  std::vector<uint32_t> captureOrder;
};

const DisplaySpec kMain1{1, {0, 0, 200, 100}, 1.0};
const DisplaySpec kMain2{1, {0, 0, 200, 100}, 2.0};
const DisplaySpec kLeft{2, {-200, 0, 200, 100}, 1.0};

const CropCase kCropCases[] = {
    {"OneRegionAtScale1", {kMain1}, {{10, 10, 80, 60}},
     {"SESSION.md", "display-annotated.png", "region-1.png"}, {{1, {80, 60}}}, {1}, {1}},
    {"OneRegionAtScale2", {kMain2}, {{10, 10, 80, 60}},
     {"SESSION.md", "display-annotated.png", "region-1.png"}, {{1, {160, 120}}}, {1}, {1}},
    {"DisplayAtNegativeOrigin", {kMain1, kLeft}, {{-190, 20, 60, 50}},
     {"SESSION.md", "display-annotated.png", "region-1.png"}, {{1, {60, 50}}}, {2}, {2}},
    // The centre lies on the main display; the part on the left display stays empty.
    {"RegionAcrossTwoDisplays", {kMain2, kLeft}, {{-30, 10, 80, 40}},
     {"SESSION.md", "display-annotated.png", "region-1.png"}, {{1, {160, 80}}}, {1}, {1}},
    {"CentreOnNoDisplay", {kMain1}, {{10, 10, 40, 40}, {180, 80, 60, 60}},
     {"SESSION.md", "display-annotated.png", "region-1.png"}, {{1, {40, 40}}}, {1, std::nullopt},
     {1}},
    // Each crop is cut from the raw capture: neither shows the other's border or badge.
    {"OverlappingRegions", {kMain2}, {{20, 20, 60, 40}, {50, 30, 60, 40}},
     {"SESSION.md", "display-annotated.png", "region-1.png", "region-2.png"},
     {{1, {120, 80}}, {2, {120, 80}}}, {1, 1}, {1}},
    // Captures follow the display list, not the order of the regions.
    {"TwoDisplaysInListOrder", {kMain1, kLeft}, {{-150, 10, 40, 40}, {20, 20, 30, 30}},
     {"SESSION.md", "display-annotated-1.png", "display-annotated-2.png", "region-1.png",
      "region-2.png"},
     {{1, {40, 40}}, {2, {30, 30}}}, {2, 1}, {1, 2}},
};

class SubmitCropTest : public SubmitFixture, public ::testing::WithParamInterface<CropCase> {};

TEST_P(SubmitCropTest, CropsHoldTheRawPixelsUnderEachRegion) {
  const CropCase& c = GetParam();
  for (const auto& d : c.displays) addTiledDisplay(d.id, d.frame, d.scale);
  for (const QRectF& r : c.regions) manager.addMarker(r, QString());

  const auto result = runSubmit();
  ASSERT_TRUE(result);
  EXPECT_EQ(sessionFiles(*result), c.files);
  EXPECT_EQ(result->cropPixels, c.cropPixels);
  EXPECT_EQ(hider->hideCount, 1);

  ASSERT_EQ(result->allMarkers.size(), c.regions.size());
  for (size_t i = 0; i < c.regions.size(); ++i) {
    const Marker& m = result->allMarkers[i];
    EXPECT_EQ(m.displayId, c.regionDisplays[i]) << "region " << i + 1;
    EXPECT_EQ(m.windowAppName, appAt(m.rect.center()).isEmpty()
                                   ? std::nullopt
                                   : std::optional<QString>(appAt(m.rect.center())));
  }
  std::vector<uint32_t> order;
  for (const auto& capture : result->captures) order.push_back(capture.displayId);
  EXPECT_EQ(order, c.captureOrder);

  // Every pixel of every crop shows the desktop at the point it stands for.
  for (const Marker& m : result->allMarkers) {
    if (!m.displayId) continue;
    double scale = 1;
    for (const auto& d : c.displays) {
      if (d.id == *m.displayId) scale = d.scale;
    }
    const QImage crop(sessionFile(*result, QStringLiteral("region-%1.png").arg(m.index)));
    ASSERT_FALSE(crop.isNull()) << "region " << m.index;
    int wrong = 0;
    for (int y = 0; y < crop.height(); ++y) {
      for (int x = 0; x < crop.width(); ++x) {
        const QPointF p = m.rect.topLeft() + QPointF((x + 0.5) / scale, (y + 0.5) / scale);
        const QColor seen = crop.pixelColor(x, y);
        // Only the region's own display was captured: the rest of the crop stays empty.
        bool onOwnDisplay = false;
        for (const auto& d : c.displays) {
          if (d.id == *m.displayId) onOwnDisplay = rectContains(d.frame, p);
        }
        const auto want = onOwnDisplay ? colourAt(p) : std::nullopt;
        const bool ok = want ? seen.rgba() == want->rgba() : seen.alpha() == 0;
        if (!ok && ++wrong <= 3)
          ADD_FAILURE() << "region " << m.index << " pixel " << x << "," << y << " is "
                        << seen.name(QColor::HexArgb).toStdString() << " not "
                        << (want ? want->name(QColor::HexArgb).toStdString() : "transparent");
      }
    }
  }

  EXPECT_TRUE(log.contains(QStringLiteral("glimmerpad: session %1 saved (%2 capture(s), %3 region(s))")
                               .arg(result->sessionId)
                               .arg(c.captureOrder.size())
                               .arg(c.regions.size())));
  EXPECT_TRUE(log.contains(QStringLiteral("glimmerpad: SESSION.md saved to ") +
                           sessionFile(*result, "SESSION.md")));
}

INSTANTIATE_TEST_SUITE_P(Geometry, SubmitCropTest, ::testing::ValuesIn(kCropCases),
                         [](const auto& info) { return std::string(info.param.name); });


}  // namespace
}  // namespace engine_test
