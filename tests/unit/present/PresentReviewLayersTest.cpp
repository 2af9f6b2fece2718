// The image layers of an agent's drawing and of the person's review of it, and the reviewed
// record and manifest.
#include <QCoro/QCoroTask>

#include "PresentFixture.h"
#include "core/ThumbnailCache.h"
#include "present/PresentSessionBundle.h"
#include "present/PresentSessionFiles.h"

using namespace present_test;

namespace {

const QColor kRed(0xEF, 0x44, 0x44);
const QColor kBlue(0x3B, 0x82, 0xF6);

// Two displays stand side by side: display 1 covers x 0 to 400 at scale 1, display 2 covers x 400
// to 600 and y 0 to 100 at scale 2. The x coordinate of a mark therefore decides its display, and
// a full picture of display 2 is 400 x 200 pixels.
class PresentReviewLayersTest : public PresentFixture {
 protected:
  void SetUp() override {
    PresentFixture::SetUp();
    desktop->addDisplay(1, QRectF(0, 0, 400, 300), 1);
    desktop->addDisplay(2, QRectF(400, 0, 200, 100), 2);
    dir = StorageManager::shared().createSessionDir().dir;
  }

  // A clean capture of a display as a file of the folder, in one flat colour.
  void storeClean(const QString& name, QSize size) {
    QImage clean(size, QImage::Format_RGB32);
    clean.fill(kPaper);
    // A failed ASSERT returns from this helper only; the calling test carries on without the file.
    ASSERT_TRUE(clean.save(dir + "/" + name));
  }
  int capturesOf(uint32_t display) const {
    // The space after the number is part of the search text, so display 1 does not also match
    // display 10 or higher.
    return int(desktop->log().filter(QStringLiteral("capture display %1 ").arg(display)).size());
  }

  QString dir;
};

}  // namespace

TEST_F(PresentReviewLayersTest, AgentLayersNameEveryDisplayAndLeaveRemovedMarksOut) {
  const std::vector<Annotation> marks = {
      mark(Annotation::Kind::box, {100, 100}, {200, 200}, Annotation::Role::agent),
      mark(Annotation::Kind::box, {20, 20}, {60, 60}, Annotation::Role::agent, true, "#3B82F6"),
  };
  const CaptureList cleans = QCoro::waitFor(PresentSnapshot::capturePerDisplayClean(marks));
  // Both boxes lie on display 1, so display 2 is not captured. Even a single capture gets its
  // display number in the file names.
  ASSERT_EQ(cleans.size(), 1u);
  EXPECT_EQ(cleans[0].displayId, 1u);
  ASSERT_TRUE(PresentSnapshot::writeAgentCaptureLayers(cleans, marks, dir));
  EXPECT_EQ(files(dir), (std::set<std::string>{"baked-1.png", "clean-1.png"}));
  const QImage baked = image(dir + "/baked-1.png");
  // At scale 1 points equal pixels, and x = 100 is the left edge of the live box.
  EXPECT_EQ(baked.pixelColor(100, 150), kRed);
  EXPECT_EQ(baked.pixelColor(20, 40), kBackground);  // the removed mark

  // Marks on no display: no capture, a strokes-only "baked.png".
  const std::vector<Annotation> offScreen = {mark(Annotation::Kind::box, {-900, -900}, {-800, -850})};
  // A second folder keeps the files of the first half out of the listing.
  const QString other = StorageManager::shared().createSessionDir().dir;
  EXPECT_TRUE(QCoro::waitFor(PresentSnapshot::capturePerDisplayClean(offScreen)).empty());
  ASSERT_TRUE(PresentSnapshot::writeAgentCaptureLayers({}, offScreen, other));
  EXPECT_EQ(files(other), (std::set<std::string>{"baked.png"}));
  EXPECT_EQ(image(other + "/baked.png").size(), QSize(360, 260));  // (100 + 80) x (50 + 80), twice
}

TEST_F(PresentReviewLayersTest, ReviewLayersFollowTheCleanFilesOfTheFolder) {
  struct Case {
    const char* name;
    std::vector<std::pair<QString, QSize>> cleans;
    std::set<std::string> layers;
  };
  // The names of the layers mirror those of the clean files: "clean.png" gives a layer without a
  // number, "clean-2.png" gives one ending in -2.
  const Case cases[] = {
      {"one unnamed clean file", {{"clean.png", {400, 300}}}, {"baked_review.png"}},
      {"two named clean files", {{"clean-1.png", {400, 300}}, {"clean-2.png", {400, 200}}},
       {"baked_review-1.png", "baked_review-2.png"}},
      {"no clean file: strokes only", {}, {"baked_review.png"}},
  };
  // The boxes together span x 100 to 500 and y 20 to 200, which is 400 x 180 points, or 480 x 260
  // with a margin of 40 on each side. Reduced to 900 wide, the height is 260 * 900 / 480 = 487.5,
  // expected as 487.
  const std::vector<Annotation> marks = {
      mark(Annotation::Kind::box, {100, 100}, {200, 200}, Annotation::Role::agent),
      mark(Annotation::Kind::box, {450, 20}, {500, 60}, Annotation::Role::review, false, "#3B82F6"),
  };
  for (const Case& c : cases) {
    // A fresh folder for each row, as layers from the row before would otherwise be counted.
    dir = StorageManager::shared().createSessionDir().dir;
    for (const auto& [name, size] : c.cleans) storeClean(name, size);
    ASSERT_TRUE(PresentSnapshot::writeReviewLayers(marks, dir)) << c.name;
    std::set<std::string> layers;
    // Only names that begin with "baked_review" are compared, so the stored clean files do not
    // matter here.
    for (const std::string& f : files(dir))
      if (f.rfind("baked_review", 0) == 0) layers.insert(f);
    EXPECT_EQ(layers, c.layers) << c.name;
  }
  // The last folder's layer is the strokes-only render of both marks: 480 x 260 points with
  // the margins, reduced to 900 pixels wide.
  EXPECT_EQ(image(dir + "/baked_review.png").size(), QSize(900, 487));
  // Display 2 is 200 x 100 points in 400 x 200 pixels: the comment lands at twice its offset.
  dir = StorageManager::shared().createSessionDir().dir;
  storeClean("clean-2.png", {400, 200});
  ASSERT_TRUE(PresentSnapshot::writeReviewLayers(marks, dir));
  // The comment starts at (450, 20), which is (50, 20) on display 2 and pixel (100, 40) at scale
  // 2. Its left edge runs down to y = 120, so (100, 80) is the middle of that edge.
  EXPECT_EQ(image(dir + "/baked_review-2.png").pixelColor(100, 80), kBlue);
}

TEST_F(PresentReviewLayersTest, FinishingAReviewCapturesOnlyMissingDisplaysAndRewritesTheFolder) {
  const Annotation agentMark = mark(Annotation::Kind::box, {100, 100}, {200, 200}, Annotation::Role::agent);
  const Annotation deleted = mark(Annotation::Kind::arrow, {10, 10}, {50, 50}, Annotation::Role::agent, true);
  const Annotation comment1 = mark(Annotation::Kind::box, {300, 200}, {350, 250}, Annotation::Role::review);
  const Annotation comment2 = mark(Annotation::Kind::box, {450, 20}, {500, 60}, Annotation::Role::review, false, "#3B82F6");
  const std::vector<Annotation> marks = {agentMark, deleted, comment1, comment2};
  storeClean("clean-1.png", {400, 300});
  // The exact listing after finishReview() names no thumbnail, so one kept in the folder has to be
  // gone by then.
  ASSERT_TRUE(glimmerpad_test::writeFile(ThumbnailCache::thumbnailPath(dir), "old"));
  // Moves the clock on after the folder was made, so the times checked in the record can only come
  // from finishing the review.
  clock->advanceMs(5000);

  // Display 1 already has clean-1.png. Display 2 holds nothing but the second comment, and that is
  // enough for it to need a capture.
  const CaptureList fresh = QCoro::waitFor(PresentSnapshot::captureMissingFeedbackCleans(marks, dir));
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].displayId, 2u);
  EXPECT_EQ(capturesOf(1), 0);
  EXPECT_EQ(capturesOf(2), 1);

  // The line break in the name tests both uses: the manifest and the toast fold it into a space,
  // while session.json keeps it as given.
  ASSERT_TRUE(
      PresentSnapshot::finishReview(StorageManager::shared(), marks, dir, QStringLiteral("Checkout\nflow"), fresh));
  // The fresh capture of display 2 is stored as clean-2.png, which is what makes a second round
  // need no capture.
  EXPECT_EQ(files(dir), (std::set<std::string>{"SESSION.md", "baked_review-1.png", "baked_review-2.png",
                                               "clean-1.png", "clean-2.png", "session.json"}));
  // The left edge of the first comment, at half its height.
  EXPECT_EQ(image(dir + "/baked_review-1.png").pixelColor(300, 225), kRed);
  // The deleted arrow would pass through (30, 30). Finding paper there also shows that the stored
  // clean picture was used, not a new capture of the desktop.
  EXPECT_EQ(image(dir + "/baked_review-1.png").pixelColor(30, 30), kPaper);  // deleted arrow
  EXPECT_EQ(image(dir + "/baked_review-2.png").pixelColor(100, 80), kBlue);
  // Four marks go in but one stroke is counted: the deleted arrow and the two comments are left
  // out.
  EXPECT_EQ(text(dir + "/SESSION.md"),
            "# Glimmerpad Agent Annotation (reviewed)\n\n**Type:** present\n**Name:** Checkout flow\n"
            "**App:** Agent\n**Strokes:** 1\n\n" + SessionMeta::provenanceSentence() +
            "\n\n- Stroke metadata: session.json");
  EXPECT_EQ(toasts(), (std::vector<ToastSeen>{{"Feedback saved", "Checkout flow", "checkmark.bubble.fill"}}));
  EXPECT_EQ(latestTarget(), dir);

  const auto bundle = PresentSessionBundle::decode(glimmerpad_test::readFile(dir + "/session.json"));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->meta.id, QFileInfo(dir).fileName());
  EXPECT_EQ(bundle->meta.createdAtMs, clock->now().toMSecsSinceEpoch());
  EXPECT_EQ(bundle->meta.reviewedAtMs, bundle->meta.createdAtMs);
  EXPECT_EQ(bundle->meta.title, "Checkout\nflow");
  EXPECT_FALSE(bundle->window);
  // Unlike the count in the manifest, the record holds all four marks in their order, with the
  // deleted one flagged. None has a time, as finishReview() is given none.
  ASSERT_EQ(bundle->strokes.size(), 4u);
  for (const auto& s : bundle->strokes) EXPECT_FALSE(s.timestampMs);
  EXPECT_TRUE(bundle->strokes[1].removed);
  EXPECT_EQ(bundle->strokes[3].role, "review");

  // Sent again: the stored cleans now cover both displays.
  TearDown();
  EXPECT_TRUE(QCoro::waitFor(PresentSnapshot::captureMissingFeedbackCleans(marks, dir)).empty());
  // Without a name the manifest and the toast fall back to "Agent annotation". The empty capture
  // list is fine because both clean files are already in the folder.
  ASSERT_TRUE(PresentSnapshot::finishReview(StorageManager::shared(), marks, dir, std::nullopt, {}));
  EXPECT_TRUE(text(dir + "/SESSION.md").contains("\n**Name:** Agent annotation\n**App:** Agent\n"));
  // Exactly one toast is expected, which holds only because the toast of the first round was
  // deleted before.
  EXPECT_EQ(toasts(), (std::vector<ToastSeen>{{"Feedback saved", "Agent annotation", "checkmark.bubble.fill"}}));
}

TEST_F(PresentReviewLayersTest, AReviewThatCannotBeWrittenSaysSo) {
  const QString gone = dir + "/missing-folder";
  const std::vector<Annotation> marks = {mark(Annotation::Kind::box, {1, 1}, {5, 5}, Annotation::Role::review)};
  // The folder was never created, so writing fails. The caller learns it from the result and the
  // user from the toast, and the link to the latest session must not appear.
  EXPECT_FALSE(PresentSnapshot::finishReview(StorageManager::shared(), marks, gone, std::nullopt, {}));
  EXPECT_EQ(toasts(), (std::vector<ToastSeen>{{"Feedback failed: write error", std::nullopt, std::nullopt}}));
  EXPECT_FALSE(QFileInfo::exists(StorageManager::shared().latestSessionLink()));
}

TEST_F(PresentReviewLayersTest, ThePrimaryDisplayAndTheStoredCleansCountLiveMarksOnly) {
  const std::vector<Annotation> marks = {
      mark(Annotation::Kind::box, {10, 10}, {20, 20}, Annotation::Role::agent),
      mark(Annotation::Kind::box, {410, 10}, {420, 20}, Annotation::Role::agent),
      mark(Annotation::Kind::box, {430, 10}, {440, 20}, Annotation::Role::agent, true),
      mark(Annotation::Kind::box, {450, 10}, {460, 20}, Annotation::Role::review),
  };
  // One live mark each among the agent's: the lower id wins the tie.
  EXPECT_EQ(PresentSnapshot::primaryDisplayID({marks[0], marks[1], marks[2]}), 1u);
  // Comments count here: display 2 has a live agent mark and a comment against one mark on display
  // 1.
  EXPECT_EQ(PresentSnapshot::primaryDisplayID(marks), 2u);
  // A display with nothing but removed marks is not a candidate, so there is no primary display at
  // all.
  EXPECT_FALSE(PresentSnapshot::primaryDisplayID({marks[2]}));

  // "clean.png" stands for the primary display of the marks that are not comments.
  storeClean("clean.png", {10, 10});
  storeClean("clean-7.png", {10, 10});
  storeClean("clean-x.png", {10, 10});
  // With the comment left out the displays tie at one mark each, so "clean.png" stands for display
  // 1, not 2. The number 7 is taken from the file name although no such display is attached, and
  // "clean-x.png" is skipped for lack of a number.
  EXPECT_EQ(PresentSnapshot::storedCleanDisplayIDs(dir, marks), (std::set<uint32_t>{1, 7}));
  EXPECT_TRUE(PresentSnapshot::storedCleanDisplayIDs(dir + "/nowhere", marks).empty());
}

TEST_F(PresentReviewLayersTest, StrokesOnlyRendersStayBounded) {
  struct Case {
    const char* name;
    std::vector<Annotation> marks;
    std::optional<QSize> size;
  };
  // Each size is the bounding box plus 80 in both directions, then scaled. 20 x 10 becomes 100 x
  // 90 and is doubled to 200 x 180; 1720 x 80 becomes 1800 x 160 and is halved to 900 x 80; a
  // point becomes 80 x 80 and is doubled. In the clamped row the width is so large that the scaled
  // height would vanish, and it is held at 1.
  const Case cases[] = {
      {"a small drawing is enlarged at most twice", {mark(Annotation::Kind::box, {0, 0}, {20, 10})}, QSize(200, 180)},
      {"a wide drawing is reduced to 900", {mark(Annotation::Kind::box, {0, 0}, {1720, 80})}, QSize(900, 80)},
      {"a single point still has its margin", {mark(Annotation::Kind::arrow, {5, 5}, {5, 5})}, QSize(160, 160)},
      {"outsized coordinates are clamped", {mark(Annotation::Kind::box, {-1e300, 0}, {1e300, 1})}, QSize(900, 1)},
      {"only removed marks: nothing", {mark(Annotation::Kind::box, {0, 0}, {20, 10}, Annotation::Role::agent, true)}, std::nullopt},
      {"no marks: nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto rendered = PresentSnapshot::renderStrokesImage(c.marks, 900);
    // Stops the test on a mismatch, so the expected size below is read only when there is one.
    ASSERT_EQ(rendered.has_value(), c.size.has_value()) << c.name;
    if (rendered) {
      EXPECT_EQ(rendered->size(), *c.size) << c.name;
    }
  }
}

TEST_F(PresentReviewLayersTest, ReadingADrawingRefusesPictureNamesThatLeaveTheFolder) {
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(dir + "/img-good.png"));
  // This picture really exists next to the folder, as does the one in "sub", so those rows are
  // refused for their names and not because a file is missing.
  ASSERT_TRUE(picture.save(QFileInfo(dir).dir().filePath("outside.png")));
  ASSERT_TRUE(QDir(dir).mkdir("sub"));
  ASSERT_TRUE(picture.save(dir + "/sub/inner.png"));

  struct Case {
    QString imageFile;
    bool read;
  };
  const Case cases[] = {
      {"img-good.png", true},
      {"../outside.png", false},
      {QFileInfo(dir).dir().filePath("outside.png"), false},  // absolute
      {"sub/inner.png", false},
      {"..", false},
      {"img..png", false},
      {"", false},
  };
  PresentSessionBundle bundle;
  bundle.meta.title = "Checkout";
  for (const Case& c : cases) {
    StrokeRecord s;
    // Each stroke needs its own id, since the times are looked up by id after reading.
    s.id = PresentSessionCodec::idText(QUuid::createUuid());
    s.kind = "image";
    s.colorHex = "#000000";
    s.imageFile = c.imageFile;
    s.timestampMs = 99;
    bundle.strokes.push_back(s);
  }
  const auto drawing = PresentSessionFiles::readDrawing(bundle, dir, {});
  // A refused picture does not drop its stroke: every record yields an annotation at the same
  // index, with its time, and only the image stays null.
  ASSERT_EQ(drawing.annotations.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(!drawing.annotations[i].image.isNull(), cases[i].read) << cases[i].imageFile.toStdString();
    EXPECT_EQ(drawing.timestampsMs.at(drawing.annotations[i].id), 99);
  }
  EXPECT_EQ(drawing.name, "Checkout");
  // Without a folder no picture is read at all.
  EXPECT_TRUE(PresentSessionFiles::readDrawing(bundle, std::nullopt, {}).annotations[0].image.isNull());
}
