// One submit at a time, and a submit that keeps to the pass it was started for while the
// overlay opens again and the person draws a new pass.
#include "SubmitFixture.h"
#include "annotate/ResultDelivery.h"

namespace engine_test {
namespace {

using SubmitConcurrencyTest = SubmitFixture;

TEST_F(SubmitConcurrencyTest, SecondSubmitWhileOneRunsDoesNothing) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.addMarker({10, 10, 30, 30}, QString());

  std::optional<SubmitResult> first;
  bool firstDone = false;
  auto task = manager.submitter().submit().then([&](std::optional<SubmitResult> r) {
    first = std::move(r);
    firstDone = true;
  });
  EXPECT_TRUE(manager.isSubmitting());
  // Return again, then the hotkey, while the first one runs.
  EXPECT_FALSE(QCoro::waitFor(manager.submitter().submit()).has_value());
  EXPECT_FALSE(QCoro::waitFor(manager.submitter().submit()).has_value());

  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return firstDone; }));
  ASSERT_TRUE(first);
  EXPECT_FALSE(manager.isSubmitting());
  EXPECT_EQ(sessionFolders(), QStringList{first->sessionId});
  EXPECT_EQ(hider->hideCount, 1);
  // A later submit runs again.
  clock->advanceMs(1000);
  EXPECT_TRUE(runSubmit().has_value());
  EXPECT_EQ(sessionFolders().size(), 2);
}

TEST_F(SubmitConcurrencyTest, NewPassDuringASubmitChangesNothingOfItAndSurvivesIt) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.addMarker({10, 10, 30, 30}, QStringLiteral("submitted"));
  manager.addMarker({60, 10, 30, 30}, QString());

  std::optional<SubmitResult> result;
  bool done = false;
  auto task = manager.submitter().submit().then([&](std::optional<SubmitResult> r) {
    result = std::move(r);
    done = true;
  });
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return hider->hideCount == 1; }));
  ASSERT_FALSE(done);

  // The overlay opens again: a new pass with its own region, label and modes.
  manager.setOverlayActive(true);
  manager.clearAll();
  const Marker fresh = manager.addMarker({100, 50, 40, 40}, QStringLiteral("new pass"));
  manager.setImageMode(true);
  manager.setSpotlightMode(true);

  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return done; }));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->allMarkers.size(), 2u);
  EXPECT_EQ(result->allMarkers[0].label, "submitted");
  EXPECT_EQ(sessionFiles(*result),
            QStringList({"SESSION.md", "display-annotated.png", "region-1.png", "region-2.png"}));
  // Still the summary text of the submitted pass: image and spotlight mode came later.
  const QString text = ResultDelivery::normalClipboardText(
      *result, StorageManager::shared().displayPath(sessionDir(*result)), false);
  EXPECT_EQ(clipboard->text(), text);
  EXPECT_FALSE(readText(*result, "SESSION.md").contains("new pass"));
  EXPECT_FALSE(readText(*result, "SESSION.md").contains("Privacy"));

  // The new pass keeps its region, without the submit's attribution, and is not cleared.
  manager.submitter().clearSubmittedPass();
  ASSERT_EQ(manager.markers().size(), 1u);
  EXPECT_EQ(manager.markers()[0].id, fresh.id);
  EXPECT_FALSE(manager.markers()[0].displayId.has_value());
}

TEST_F(SubmitConcurrencyTest, WithoutANewPassTheSubmittedRegionsAreCleared) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.addMarker({10, 10, 30, 30}, QString());
  ASSERT_TRUE(runSubmit().has_value());
  EXPECT_FALSE(manager.isOverlayActive());
  EXPECT_EQ(manager.markers().size(), 1u);
  manager.submitter().clearSubmittedPass();
  EXPECT_TRUE(manager.markers().empty());
}

}  // namespace
}  // namespace engine_test
