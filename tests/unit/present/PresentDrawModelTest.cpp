// The drawing state of present-and-draw mode and the rules of roles in review.
#include <gtest/gtest.h>

#include "core/MarkupColors.h"
#include "present/PresentDrawModel.h"
#include "present/ReviewRules.h"

using namespace vm;

namespace {

// The default id is evaluated on each call, so two marks made this way share geometry and colour
// but never identity. Pass an id only when a test needs two marks under the same one.
Annotation mark(Annotation::Role role, bool removed = false, QUuid id = QUuid::createUuid()) {
  return Annotation(id, Annotation::Kind::box, {10, 10}, {50, 50}, Color::fromHex("#EF4444"), 6,
                    QString(), QString(), QImage(), 0, role, removed);
}

// Keeps list order and repeated ids, so one comparison checks both the order of the marks and
// whether a twin is present.
std::vector<QUuid> ids(const PresentDrawModel& model) {
  std::vector<QUuid> result;
  for (const auto& a : model.annotations()) result.push_back(a.id);
  return result;
}

}  // namespace

TEST(ReviewRules, WhoMaySeeMoveAndDeleteWhichMark) {
  using R = Annotation::Role;
  using D = ReviewRules::Deletion;
  struct Case {
    const char* name;
    R role;
    bool removed;
    bool reviewing;
    bool visible;
    bool draggable;
    D deletion;
  };
  // Deletion follows the mode as well as the role: reviewing turns it into a flag for human and
  // agent marks, while review comments go for good in both modes. A mark that is already removed
  // is neither visible nor draggable, yet its deletion rule stays that of its role and mode.
  const Case cases[] = {
      {"own mark, drawing", R::human, false, false, true, true, D::remove},
      {"agent mark, drawing", R::agent, false, false, true, true, D::remove},
      {"review comment, drawing: hidden", R::review, false, false, false, false, D::remove},
      {"own mark, reviewing: locked", R::human, false, true, true, false, D::markRemoved},
      {"agent mark, reviewing: locked", R::agent, false, true, true, false, D::markRemoved},
      {"review comment, reviewing", R::review, false, true, true, true, D::remove},
      {"removed agent mark, reviewing", R::agent, true, true, false, false, D::markRemoved},
      {"removed own mark, drawing", R::human, true, false, false, false, D::remove},
  };
  for (const Case& c : cases) {
    const Annotation a = mark(c.role, c.removed);
    EXPECT_EQ(ReviewRules::isVisible(a, c.reviewing), c.visible) << c.name;
    EXPECT_EQ(ReviewRules::canDrag(a, c.reviewing), c.draggable) << c.name;
    EXPECT_EQ(ReviewRules::deletion(a, c.reviewing), c.deletion) << c.name;
  }
  // The mode alone decides the role of a new mark, so whatever is drawn during a review becomes a
  // comment.
  EXPECT_EQ(ReviewRules::roleForNewMark(true), R::review);
  EXPECT_EQ(ReviewRules::roleForNewMark(false), R::human);
}

TEST(PresentDrawModel, StartsDrawingWithTheArrowInTheDefaultColour) {
  PresentDrawModel model;
  EXPECT_EQ(model.mode(), DrawMode::draw);
  EXPECT_FALSE(model.isReviewing());
  EXPECT_EQ(model.currentTool(), AnnotationTool::arrow);
  EXPECT_TRUE(model.markupColor().isSameObject(MarkupColors::defaultColor()));
  EXPECT_EQ(model.markupStrokeWidth(), 6.0);
  // Two toggles must lead back to drawing; the mode has no third state on this path.
  model.toggleMode();
  EXPECT_EQ(model.mode(), DrawMode::passThrough);
  model.toggleMode();
  EXPECT_EQ(model.mode(), DrawMode::draw);
}

TEST(PresentDrawModel, AddingStampsAndSelectsUpdatingAndRemovingGoByIdentity) {
  PresentDrawModel model;
  // The clock is replaced before anything is added, since the stamp is taken at the moment of
  // adding and is compared exactly.
  model.setNow([] { return QDateTime::fromMSecsSinceEpoch(1); });
  const Annotation first = mark(Annotation::Role::human);
  const Annotation second = mark(Annotation::Role::human);
  model.addAnnotation(first);
  model.addAnnotation(second);
  // Each added mark takes over the selection, so the later of the two is the selected one.
  EXPECT_EQ(model.selectedAnnotationId(), second.id);
  EXPECT_EQ(model.timestampsMs().at(first.id), 1);

  // A second mark with an id already present: both kept, the time overwritten, only the first
  // is updated, and removing takes both.
  Annotation twin = first;
  twin.label = "twin";
  // A later time makes the overwrite visible: stamps are kept per id, so the twin's 5000 replaces
  // the 1 stored for the first mark.
  model.setNow([] { return QDateTime::fromMSecsSinceEpoch(5000); });
  model.addAnnotation(twin);
  EXPECT_EQ(ids(model), (std::vector<QUuid>{first.id, second.id, first.id}));
  EXPECT_EQ(model.timestampsMs().at(first.id), 5000);
  Annotation moved = first;
  moved.start = {0, 0};
  model.updateAnnotation(moved);
  EXPECT_EQ(model.annotations()[0].start, QPointF(0, 0));
  // Index 2 is the twin with the same id. It keeps its old start because an update stops at the
  // first match.
  EXPECT_EQ(model.annotations()[2].start, QPointF(10, 10));

  // Adding the twin had selected the id of the first mark. The selection moves away so that the
  // removal below takes marks that are not selected.
  model.setSelectedAnnotationId(second.id);
  model.removeAnnotation(first.id);
  EXPECT_EQ(ids(model), (std::vector<QUuid>{second.id}));
  EXPECT_FALSE(model.timestampsMs().count(first.id));
  EXPECT_EQ(model.selectedAnnotationId(), second.id);  // another id stays selected

  // Unknown ids change nothing.
  const auto before = model.annotations();
  model.updateAnnotation(mark(Annotation::Role::human));
  model.removeAnnotation(QUuid::createUuid());
  EXPECT_EQ(model.annotations(), before);
  // This time the removed mark is the selected one, and the selection must go with it.
  model.removeAnnotation(second.id);
  EXPECT_FALSE(model.selectedAnnotationId());
}

TEST(PresentDrawModel, DeletingInReviewFlagsOtherRolesAndRemovesComments) {
  PresentDrawModel model;
  const Annotation agent = mark(Annotation::Role::agent);
  const Annotation comment = mark(Annotation::Role::review);
  // Only the agent mark comes with a time; a loaded mark may lack one.
  model.load({agent, comment}, {{agent.id, 7}});
  model.setReviewing(true);

  model.setSelectedAnnotationId(agent.id);
  // The call reports success although the mark stays in the list: it is only flagged, keeps its
  // place and its time of 7, and loses the selection.
  EXPECT_TRUE(model.deleteAnnotation(agent.id));
  EXPECT_EQ(ids(model), (std::vector<QUuid>{agent.id, comment.id}));
  EXPECT_TRUE(model.annotations()[0].removed);
  EXPECT_FALSE(model.selectedAnnotationId());
  EXPECT_EQ(model.timestampsMs().at(agent.id), 7);

  EXPECT_TRUE(model.deleteAnnotation(comment.id));
  EXPECT_EQ(ids(model), (std::vector<QUuid>{agent.id}));
  // The result tells whether a mark was found, so an unknown id gives false.
  EXPECT_FALSE(model.deleteAnnotation(QUuid::createUuid()));

  // Outside review an agent mark simply goes.
  model.setReviewing(false);
  // The mark still carries the removed flag from the review, and deleting it while drawing takes
  // it out of the list all the same.
  EXPECT_TRUE(model.deleteAnnotation(agent.id));
  EXPECT_TRUE(model.annotations().empty());
}

TEST(PresentDrawModel, ClearAndLoadReplaceTheDrawingAndCountGenerations) {
  PresentDrawModel model;
  // Mode, reviewing, tool and width are all moved off their starting values first; otherwise a
  // clear() that reset them could not be told from one that keeps them.
  model.setMode(DrawMode::passThrough);
  model.setReviewing(true);
  model.setCurrentTool(AnnotationTool::text);
  model.setMarkupStrokeWidth(11);
  const Annotation a = mark(Annotation::Role::human);
  model.addAnnotation(a);
  // Generations are compared with this starting count, so the test does not depend on how many the
  // setup used.
  const uint64_t start = model.generation();

  model.clear();
  EXPECT_TRUE(model.annotations().empty());
  EXPECT_TRUE(model.timestampsMs().empty());
  EXPECT_FALSE(model.selectedAnnotationId());
  EXPECT_EQ(model.mode(), DrawMode::passThrough);
  EXPECT_TRUE(model.isReviewing());
  EXPECT_EQ(model.currentTool(), AnnotationTool::text);
  EXPECT_EQ(model.markupStrokeWidth(), 11);
  EXPECT_EQ(model.generation(), start + 1);

  // Selects the very mark that is about to be loaded: load() must drop the selection even when the
  // new drawing contains that id.
  model.setSelectedAnnotationId(a.id);
  model.load({a}, {{a.id, 42}});
  EXPECT_EQ(ids(model), (std::vector<QUuid>{a.id}));
  EXPECT_EQ(model.timestampsMs().at(a.id), 42);
  EXPECT_FALSE(model.selectedAnnotationId());
  EXPECT_EQ(model.generation(), start + 2);
  // Edits of the drawing itself are not new generations.
  model.addAnnotation(mark(Annotation::Role::human));
  model.removeAnnotation(a.id);
  EXPECT_EQ(model.generation(), start + 2);
}
