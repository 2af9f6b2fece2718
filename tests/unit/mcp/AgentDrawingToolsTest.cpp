// annotate_understanding and get_annotation_feedback through the tool handler over the fake
// desktop: the stored folder, the drawing handed to the screen, errors that store nothing, and
// the person's review read back with its images.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>
#include <sys/resource.h>

#include "FifoGuard.h"
#include "RootedStorage.h"
#include "TestEnvironment.h"
#include "agent/AgentAnnotate.h"
#include "agent/AnnotationFeedback.h"
#include "agent/DrawingReviewOpener.h"
#include "agent/ToolHandler.h"
#include "core/PngEncoder.h"
#include "core/StorageManager.h"
#include "platform/AllocatorPolicy.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDesktop.h"
#include "present/PresentSessionCodec.h"
#include "present/PresentSessionFiles.h"
#include "present/PresentSnapshot.h"
#include "recording/ScreenRecorder.h"

using nlohmann::json;
using vm::AnnotationFeedback;
using vm::PresentSessionBundle;
using vm::StrokeRecord;
using vm::ToolHandler;

namespace {

constexpr uint32_t kMain = 1;
// The id is 5 while the display's position in the list is 1. Layer files are named by id and
// stroke records hold the position, so mixing up the two fails the checks below.
constexpr uint32_t kSide = 5;

// Takes the place of the screen: it keeps a copy of each bundle and folder it is handed, in call
// order, and shows nothing. Tests clear reachable to act as if no display could show a drawing.
class RecordingOpener : public vm::DrawingReviewOpener {
 public:
  bool reachable = true;
  std::vector<std::pair<PresentSessionBundle, QString>> opened;
  bool canOpen() const override { return reachable; }
  void openForReview(const PresentSessionBundle& bundle, const QString& folder) override {
    opened.emplace_back(bundle, folder);
  }
};

// Reads the text of one content item, the first by default. at() throws when the item or its text
// is missing, so a reply of the wrong shape fails the test instead of reading as empty.
QString text(const json& result, size_t item = 0) {
  return QString::fromStdString(result.at("content").at(item).at("text").get<std::string>());
}

// A reply without the flag counts as a success.
bool isError(const json& result) { return result.value("isError", false); }

// Lists folders of the shared storage, which the fixture's handler also uses, so an empty list
// means that a call left no session behind.
QStringList sessionFolders() {
  return QDir(vm::StorageManager::shared().sessionsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The JSON behind the result text's last line break.
json resultJson(const json& result) {
  // This works because the JSON sits on a single line at the end of the reply. When there is no
  // line break, lastIndexOf gives -1 and the whole text is parsed.
  const QString t = text(result);
  return json::parse(t.mid(t.lastIndexOf('\n') + 1).toStdString());
}

// Builds a handler over a fake desktop, a fake clock and an opener that records. Tests call the
// tools by name through it and then look at the reply, the stored folder and what the opener
// received.
class AgentDrawingToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = vm::FakeDesktop::install();
    clock_ = vm::FakeClock::install();
    desktop_->addDisplay(kMain, QRectF(0, 0, 800, 600));
    desktop_->addDisplay(kSide, QRectF(800, 0, 640, 480));
    // The opener is shared with the handler, so a test can change reachable after the handler
    // exists and the next call sees it.
    opener_ = std::make_shared<RecordingOpener>();
    // The handler needs a recorder, though no case here starts a recording.
    recorder_ = std::make_shared<vm::ScreenRecorder>(vm::StorageManager::shared(), nullptr, nullptr,
                                                     vm::ScreenRecorder::Ticks::manual);
    handler_ = std::make_unique<ToolHandler>(vm::StorageManager::shared(), recorder_, opener_);
  }
  // Cases here decode pictures of millions of pixels: the heap goes back when each ends, so that
  // processes forked by later cases (which start as large as this one) measure themselves.
  void TearDown() override { vm::AllocatorPolicy::releaseFreePages(); }

  json call(const std::string& name, const json& arguments) { return handler_->handleToolCall(name, arguments); }
  json annotate(const json& arguments) { return call("annotate_understanding", arguments); }
  json feedback(const json& arguments) { return call("get_annotation_feedback", arguments); }
  // Suits only the reply of a successful annotate call, since it needs the sessionId in the
  // trailing JSON.
  QString sessionDir(const json& result) {
    return vm::StorageManager::shared().sessionDir(QString::fromStdString(resultJson(result).at("sessionId")));
  }

  std::shared_ptr<vm::FakeDesktop> desktop_;
  std::shared_ptr<vm::FakeClock> clock_;
  std::shared_ptr<RecordingOpener> opener_;
  std::shared_ptr<vm::ScreenRecorder> recorder_;
  std::unique_ptr<ToolHandler> handler_;
};

TEST_F(AgentDrawingToolsTest, RefusedCallsStoreNothingAndShowNothing) {
  const QString required = "Error: strokes array is required (each stroke: kind, frame, start, end).";
  const QString noneValid =
      "Error: no valid strokes. Each stroke needs a kind and a resolvable frame (window/display/region).";
  struct Case {
    const char* what;
    json arguments;
    QString message;  // the whole text, or its start
  };
  // Two messages are told apart: a list of the wrong shape, including one with a single item that
  // is not an object, and a well-formed list from which no stroke survives conversion. A number
  // out of range has its own message, naming the field.
  const Case cases[] = {
      {"no arguments", json::object(), required},
      {"strokes absent", {{"title", "x"}}, required},
      {"strokes not an array", {{"strokes", "box"}}, required},
      {"array holding a number", {{"strokes", {{{"kind", "box"}}, 4}}}, required},
      {"empty array", {{"strokes", json::array()}}, required},
      {"no kind", {{"strokes", {{{"start", {{"x", 1}, {"y", 1}}}}}}}, noneValid},
      {"capitalised kind", {{"strokes", {{{"kind", "Box"}}}}}, noneValid},
      {"infinite number", {{"strokes", {{{"kind", "box"}, {"strokeWidth", std::numeric_limits<double>::infinity()}}}}},
       "Error: strokes[0].strokeWidth must be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json result = annotate(c.arguments);
    EXPECT_TRUE(isError(result));
    EXPECT_TRUE(text(result).startsWith(c.message)) << text(result).toStdString();
  }
  // The same kind of stroke is valid on its own, so the error can come only from the opener saying
  // that it cannot open.
  opener_->reachable = false;
  const json unseen = annotate({{"strokes", {{{"kind", "box"}}}}});
  EXPECT_TRUE(isError(unseen));
  EXPECT_TRUE(text(unseen).startsWith("Error: No display is reachable")) << text(unseen).toStdString();
  // Checked once after the calls above, so it covers the whole table as well as the unreachable
  // screen.
  EXPECT_TRUE(sessionFolders().isEmpty());
  EXPECT_TRUE(opener_->opened.empty());

  // A handler with no screens at all (the stdio launcher without a display).
  ToolHandler headless(vm::StorageManager::shared(), recorder_);
  // This handler was built without an opener, and the call must answer with an error instead of
  // relying on one.
  EXPECT_TRUE(isError(headless.handleToolCall("annotate_understanding", {{"strokes", {{{"kind", "box"}}}}})));
  EXPECT_TRUE(sessionFolders().isEmpty());
}

// Without a display no frame resolves to a screen: the agent must hear that there is no display,
// not that its strokes are wrong, whatever frame it used.
TEST_F(AgentDrawingToolsTest, NoDisplayIsSaidForEveryFrameKind) {
  // Replaces the desktop from SetUp, so even the kMain id in the table names no connected display.
  desktop_ = vm::FakeDesktop::install();  // no displays at all
  opener_->reachable = false;
  const json start = {{"x", 10}, {"y", 10}}, end = {{"x", 60}, {"y", 40}};
  struct Case {
    const char* frame;
    json stroke;
  };
  // The frames differ in whether they could resolve: a region needs no display, while window 42
  // does not exist. Equal replies for all of them show that the reachability check comes before
  // the one that reports no valid strokes.
  const Case cases[] = {
      {"no frame", {{"kind", "box"}, {"start", start}, {"end", end}}},
      {"display", {{"kind", "box"}, {"frame", {{"type", "display"}, {"displayId", kMain}}}, {"start", start}, {"end", end}}},
      {"window", {{"kind", "arrow"}, {"frame", {{"type", "window"}, {"windowId", 42}}}, {"start", start}, {"end", end}}},
      {"region",
       {{"kind", "ellipse"},
        {"frame", {{"type", "region"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}}},
        {"start", start},
        {"end", end}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const json result = annotate({{"strokes", json::array({c.stroke})}});
    EXPECT_TRUE(isError(result));
    // The full text is compared, as it also tells the agent that nothing was saved.
    EXPECT_EQ(text(result),
              "Error: No display is reachable to show the drawing for review (start Glimmerpad on a desktop "
              "session). Nothing was saved.");
  }
  EXPECT_TRUE(sessionFolders().isEmpty());
}

TEST_F(AgentDrawingToolsTest, StoresTheDrawingAndOpensItForReview) {
  // Five strokes go in and three come out: "Box" has the wrong case and window 999 does not exist.
  // The valid ones around them must keep their order, because the record is checked by index.
  const json strokes = json::array({
      {{"kind", "arrow"}, {"frame", {{"type", "display"}, {"displayId", kSide}, {"imageWidth", 320}, {"imageHeight", 240}}},
       {"start", {{"x", 10}, {"y", 10}}}, {"end", {{"x", 100}, {"y", 50}}}, {"label", "1"}},
      {{"kind", "Box"}},
      {{"kind", "box"}, {"start", {{"x", 50}, {"y", 60}}}, {"end", {{"x", 150}, {"y", 160}}}, {"color", "#3B82F6"}},
      {{"kind", "box"}, {"frame", {{"type", "window"}, {"windowId", 999}}}},
      {{"kind", "text"}, {"start", {{"x", 300}, {"y", 300}}}, {"text", "Here"}},
  });
  const json result = annotate({{"strokes", strokes}, {"title", "Login form\nsecond line"}});
  ASSERT_FALSE(isError(result)) << text(result).toStdString();
  EXPECT_TRUE(text(result).startsWith("Annotated the screen with 3 stroke(s) — now editable on the present/draw "
                                      "overlay for the human to review/correct. Result (JSON):\n"));
  const json answer = resultJson(result);
  // The name in the reply is the title put on one line; the record checked below keeps the line
  // break.
  EXPECT_EQ(answer.at("name"), "Login form second line");
  const QString dir = sessionDir(result);
  EXPECT_EQ(answer.at("path").get<std::string>(), vm::StorageManager::shared().displayPath(dir).toStdString());
  // The reply gives the path relative to the home folder, not the absolute one.
  EXPECT_TRUE(answer.at("path").get<std::string>().starts_with("~/"));

  // The record: the title as given, three agent strokes stamped one millisecond apart.
  const std::optional<PresentSessionBundle> bundle =
      PresentSessionBundle::decode(glimmerpad_test::readFile(dir + "/session.json"));
  // Stops here when the record does not decode, since the lines below dereference it.
  ASSERT_TRUE(bundle);
  // The session id and the folder name are the same text, which is how the feedback tool finds the
  // folder from an id.
  EXPECT_EQ(bundle->meta.id, QFileInfo(dir).fileName());
  EXPECT_EQ(bundle->meta.title, "Login form\nsecond line");
  EXPECT_EQ(bundle->meta.provenance, vm::SessionMeta::provenanceSentence());
  // Unset until the person sends a review; feedback reports "pending" as long as it is.
  EXPECT_FALSE(bundle->meta.reviewedAtMs);
  // The fake clock stands still unless a test advances it, so the time can be compared exactly.
  EXPECT_EQ(bundle->meta.createdAtMs, clock_->now().toMSecsSinceEpoch());
  EXPECT_EQ(bundle->displays.size(), 2u);
  ASSERT_EQ(bundle->strokes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(bundle->strokes[i].role, "agent");
    // Stamps of +0, +1 and +2 ms give strokes of one call distinct times that follow their order.
    EXPECT_EQ(bundle->strokes[i].timestampMs, bundle->meta.createdAtMs + int64_t(i));
  }
  // The 320 by 240 image covers a 640 by 480 display, so the scale is 2: 10 * 2 + 800 = 820 and 10
  // * 2 = 20.
  EXPECT_EQ(bundle->strokes[0].startAbs, QPointF(820, 20));
  // The position in the display list, not the id 5 that the layer files carry.
  EXPECT_EQ(bundle->strokes[0].displayIndex, 1);
  EXPECT_EQ(bundle->strokes[1].colorHex, "#3B82F6");
  EXPECT_EQ(bundle->strokes[2].text, "Here");

  // One clean and one baked layer per display holding a stroke, the manifest, the latest link.
  for (const char* name : {"clean-1.png", "baked-1.png", "clean-5.png", "baked-5.png"}) {
    // QImage is null for a missing file as well as for one that cannot be decoded, so this checks
    // both.
    EXPECT_FALSE(QImage(dir + "/" + name).isNull()) << name;
  }
  // The manifest counts the three strokes kept, not the five sent, and uses the one-line name.
  EXPECT_EQ(QString::fromUtf8(glimmerpad_test::readFile(dir + "/SESSION.md")),
            vm::AgentAnnotate::manifest("Login form second line", 3));
  EXPECT_EQ(vm::StorageManager::shared().latestSessionDir(), dir);

  ASSERT_EQ(opener_->opened.size(), 1u);
  // The opener's bundle must equal the one read back from disk, so nothing may be lost or changed
  // by writing the record.
  EXPECT_EQ(opener_->opened[0].first, *bundle);
  EXPECT_EQ(opener_->opened[0].second, dir);
}

TEST_F(AgentDrawingToolsTest, EmptyTitleStaysEmptyInTheRecord) {
  // The clock moves before each call so that the two drawings have different creation times.
  clock_->advanceMs(10);
  const json untitled = annotate({{"strokes", {{{"kind", "box"}}}}});
  clock_->advanceMs(10);
  const json empty = annotate({{"strokes", {{{"kind", "box"}}}}, {"title", ""}});
  EXPECT_EQ(resultJson(untitled).at("name"), "Agent annotation");
  EXPECT_EQ(resultJson(empty).at("name"), "Agent annotation");
  // An absent title and an empty one give the same name in the reply but differ in the record:
  // unset here, present and empty in the next check.
  EXPECT_FALSE(PresentSessionBundle::decode(glimmerpad_test::readFile(sessionDir(untitled) + "/session.json"))->meta.title);
  EXPECT_EQ(PresentSessionBundle::decode(glimmerpad_test::readFile(sessionDir(empty) + "/session.json"))->meta.title,
            QString(""));
}

TEST_F(AgentDrawingToolsTest, AFailedWriteIsAnErrorAndLeavesNoFolder) {
  // Files larger than a few bytes cannot be written (root ignores permissions, not this limit).
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // A write past the limit raises SIGXFSZ, which ends the process by default. When the signal is
  // ignored, the write fails with an error the code under test can handle.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = previous;
  // Lowering only the soft limit leaves the hard one in place, so an unprivileged process can
  // raise it again afterwards.
  tiny.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  // The limit holds for the whole process, so this one call is all that runs under it; the checks
  // wait until the limit and the signal handler are restored.
  const json result = annotate({{"strokes", {{{"kind", "box"}}}}});
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_TRUE(isError(result));
  EXPECT_TRUE(text(result).startsWith("Error: Could not write the drawing's files")) << text(result).toStdString();
  // The call must clean up after the failure: no folder, no latest session and nothing passed to
  // the opener.
  EXPECT_TRUE(sessionFolders().isEmpty());
  EXPECT_FALSE(vm::StorageManager::shared().latestSessionDir());
  EXPECT_TRUE(opener_->opened.empty());
}

// ---- feedback ----

StrokeRecord stroke(const char* role, bool removed, std::optional<int64_t> displayIndex, const char* kind = "box") {
  // Builds a record directly, without the tools, with a random id that the checks compare against.
  StrokeRecord r;
  r.id = vm::PresentSessionCodec::idText(QUuid::createUuid());
  r.kind = kind;
  r.role = role;
  r.removed = removed;
  r.displayIndex = displayIndex;
  r.colorHex = "#EF4444";
  r.strokeWidth = 6;
  // The two values differ so that swapping x and y would show.
  r.startNorm = QPointF(0.25, 0.75);
  return r;
}

TEST_F(AgentDrawingToolsTest, FeedbackListsCommentsAndAgentMarkStates) {
  PresentSessionBundle bundle;
  bundle.meta.provenance = vm::SessionMeta::provenanceSentence();
  StrokeRecord note = stroke("review", false, 1, "text");
  note.text = "Wrong field";
  note.label = "A";
  // Each stroke that has a display index has a different one, so the indices returned at the end
  // tell which strokes counted: the kept review mark (1) and the removed agent mark (2). The
  // untouched agent mark, the removed review mark and the human's mark add none.
  bundle.strokes = {stroke("agent", false, 0), stroke("agent", true, 2), note,
                    stroke("review", true, 3), stroke("human", false, 4), stroke("review", false, std::nullopt)};

  AnnotationFeedback::Result pending = AnnotationFeedback::feedback(bundle);
  EXPECT_EQ(pending.status, "pending");  // review marks alone do not make it sent
  // This field alone turns the status from pending to submitted; the strokes stay the same.
  bundle.meta.reviewedAtMs = 1;
  const AnnotationFeedback::Result result = AnnotationFeedback::feedback(bundle);
  EXPECT_EQ(result.status, "submitted");
  // A review mark counts as a comment even without text or a display index, while a removed one is
  // left out.
  const std::vector<AnnotationFeedback::Comment> comments = {
      {note.id, "text", "Wrong field", "A", 1, 0.25, 0.75},
      {bundle.strokes[5].id, "box", "", "", std::nullopt, 0.25, 0.75}};
  EXPECT_EQ(result.comments, comments);
  // Removed agent marks stay in the list with their flag set, so the agent can learn which ones
  // were rejected.
  const std::vector<AnnotationFeedback::AgentStroke> agents = {{bundle.strokes[0].id, "box", "", false},
                                                               {bundle.strokes[1].id, "box", "", true}};
  EXPECT_EQ(result.agentStrokes, agents);
  // The result is in ascending order: the stroke with index 2 comes before the one with index 1 in
  // the bundle.
  EXPECT_EQ(AnnotationFeedback::feedbackDisplayIndices(bundle), (std::vector<int64_t>{1, 2}));
}

TEST_F(AgentDrawingToolsTest, FeedbackImageSelection) {
  // Position 0 has id 1 and position 1 has id 5, so asking for index 1 must select files ending in
  // -5.
  const std::vector<vm::DisplayInfo> displays = {{1, 0, QRectF(0, 0, 800, 600), 1}, {5, 1, QRectF(800, 0, 640, 480), 1}};
  struct Case {
    const char* what;
    QSet<QString> available;
    std::vector<int64_t> indices;
    std::vector<QString> expected;
  };
  QSet<QString> eight;
  // These ids make the two orders differ: sorted as text, baked-10.png and baked-20.png come
  // before baked-3.png.
  for (int id : {1, 2, 3, 4, 10, 11, 12, 20}) eight << QString("baked-%1.png").arg(id);
  // For index 1 the review layer of display 5 wins over its baked layer. Indices {1, 0} return
  // files in that order, not by name. An index without a display falls back to the baked layers,
  // and with no indices a single review layer comes first, then a single baked one, then the
  // numbered ones. Clean layers are not picked.
  const Case cases[] = {
      {"review layer first", {"baked_review-5.png", "baked-5.png", "baked-1.png"}, {1}, {"baked_review-5.png"}},
      {"baked layer else", {"baked-5.png", "baked-1.png"}, {1, 0}, {"baked-5.png", "baked-1.png"}},
      {"index of no display", {"baked-5.png", "baked-1.png"}, {7}, {"baked-1.png", "baked-5.png"}},
      {"single review layer", {"baked_review.png", "baked.png", "baked-1.png"}, {}, {"baked_review.png"}},
      {"single baked layer", {"baked.png", "baked-1.png"}, {}, {"baked.png"}},
      {"every baked layer by name", eight, {}, {"baked-1.png", "baked-10.png", "baked-11.png", "baked-12.png",
                                              "baked-2.png", "baked-20.png", "baked-3.png", "baked-4.png"}},
      {"nothing", {"clean-1.png", "session.json"}, {0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AnnotationFeedback::selectFeedbackImages(c.available, displays, c.indices), c.expected);
  }
}

TEST_F(AgentDrawingToolsTest, FeedbackOfAFreshDrawingThenOfItsReview) {
  // One stroke goes to each display, so each gets a baked layer. The arrow's frame gives a
  // displayId without a type and is still read as a display frame.
  const json drawn = annotate({{"strokes",
                                {{{"kind", "box"}, {"start", {{"x", 10}, {"y", 10}}}, {"end", {{"x", 60}, {"y", 60}}}},
                                 {{"kind", "arrow"}, {"frame", {{"displayId", kSide}}}, {"start", {{"x", 10}, {"y", 10}}},
                                  {"end", {{"x", 90}, {"y", 90}}}}}},
                               {"title", "Check"}});
  ASSERT_FALSE(isError(drawn)) << text(drawn).toStdString();
  const std::string id = resultJson(drawn).at("sessionId");

  // Pending: both baked layers attached, in name order; the id may come as session_id.
  const json pending = feedback({{"sessionId", 42}, {"session_id", id}});
  // The call passed a sessionId of 42, which is not text, so success means that session_id was
  // used in its place.
  ASSERT_FALSE(isError(pending));
  // Here the whole text is JSON, unlike the annotate reply, which puts a sentence before it.
  const json pendingPayload = json::parse(text(pending).toStdString());
  EXPECT_EQ(pendingPayload.at("status"), "pending");
  EXPECT_EQ(pendingPayload.at("sessionId"), id);
  EXPECT_TRUE(pendingPayload.at("comments").empty());
  ASSERT_EQ(pendingPayload.at("agentStrokes").size(), 2u);
  for (const json& s : pendingPayload.at("agentStrokes")) EXPECT_EQ(s.at("removed"), false);
  // One text item plus the two baked pictures.
  EXPECT_EQ(pending.at("content").size(), 3u);
  EXPECT_TRUE(text(pending).contains("\n  \"agentStrokes\""));  // pretty printed

  // The person removes the agent's arrow and adds a note on the side display, then sends.
  const QString dir = QString::fromStdString(opener_->opened.at(0).second.toStdString());
  // Turns the stored strokes back into marks on the current displays, as a reviewer would have
  // them. The order is kept, so marks[1] is the arrow.
  std::vector<vm::Annotation> marks = vm::PresentSessionCodec::remap(opener_->opened.at(0).first,
                                                                     vm::PresentSessionCodec::currentDisplays());
  // The mark is flagged rather than erased; erasing it would leave feedback no removed stroke to
  // report.
  marks[1].removed = true;
  marks.emplace_back(QUuid::createUuid(), vm::Annotation::Kind::text, QPointF(1120, 240), QPointF(1120, 240),
                     vm::Color::fromHex("#FFFFFF"), 6, "Not this one", "", QImage(), 0, vm::Annotation::Role::review,
                     false);
  // Writes the review into the drawing's own folder, so the same session id now yields the
  // submitted state.
  ASSERT_TRUE(vm::PresentSnapshot::finishReview(vm::StorageManager::shared(), marks, dir, QString("Check"), {}));

  const json sent = feedback({{"sessionId", id}});
  const json payload = json::parse(text(sent).toStdString());
  EXPECT_EQ(payload.at("status"), "submitted");
  ASSERT_EQ(payload.at("comments").size(), 1u);
  const json& comment = payload.at("comments")[0];
  EXPECT_EQ(comment.at("text"), "Not this one");
  EXPECT_EQ(comment.at("kind"), "text");
  EXPECT_EQ(comment.at("displayIndex"), 1);
  // The note at (1120, 240) lies on the display that starts at x 800: (1120 - 800) / 640 = 0.5 and
  // 240 / 480 = 0.5.
  EXPECT_DOUBLE_EQ(comment.at("x").get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(comment.at("y").get<double>(), 0.5);
  EXPECT_EQ(payload.at("agentStrokes")[0].at("removed"), false);
  // The arrow is still second in the list, now marked as removed.
  EXPECT_EQ(payload.at("agentStrokes")[1].at("removed"), true);
  // Only the side display was touched: its review layer alone.
  ASSERT_EQ(sent.at("content").size(), 2u);
  QImage attached;
  // Pictures travel as base64 PNG in the item's data field, after the text item.
  attached.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(sent.at("content")[1].at("data"))), "PNG");
  EXPECT_EQ(attached.size(), QImage(dir + "/baked_review-5.png").size());
  // Needed beside the size check: two null images have equal sizes, so a missing layer would
  // otherwise pass.
  EXPECT_FALSE(attached.isNull());
}

// The drawing and its feedback go to and come from the storage the handler was given only.
TEST_F(AgentDrawingToolsTest, ToolsKeepTheirSessionsInTheStorageTheyAreGiven) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  glimmerpad_test::RootedStorage storage(root.path());
  // The recorder and the opener are the fixture's own, so the storage is what sets this handler
  // apart.
  ToolHandler handler(storage, recorder_, opener_);
  const json drawn = handler.handleToolCall(
      "annotate_understanding",
      {{"strokes", {{{"kind", "box"}, {"start", {{"x", 10}, {"y", 10}}}, {"end", {{"x", 60}, {"y", 60}}}}}}});
  ASSERT_FALSE(isError(drawn)) << text(drawn).toStdString();
  const std::string id = resultJson(drawn).at("sessionId");
  EXPECT_TRUE(QFileInfo(root.path() + "/sessions/" + QString::fromStdString(id) + "/session.json").isFile());
  EXPECT_TRUE(QFileInfo(root.path() + "/captures").isDir());
  // Looks in the shared storage, where a handler that ignored its argument would have put the
  // folder.
  EXPECT_TRUE(sessionFolders().isEmpty()) << "nothing in the home's data folder";

  const json pending = handler.handleToolCall("get_annotation_feedback", {{"sessionId", id}});
  ASSERT_FALSE(isError(pending)) << text(pending).toStdString();
  EXPECT_EQ(json::parse(text(pending).toStdString()).at("status"), "pending");
  // The same id asked of the fixture's handler is unknown, so reading follows the given storage as
  // writing does.
  const json elsewhere = handler_->handleToolCall("get_annotation_feedback", {{"sessionId", id}});
  EXPECT_EQ(json::parse(text(elsewhere).toStdString()).at("status"), "not_found") << "the home's handler";
}

TEST_F(AgentDrawingToolsTest, FeedbackReadsOnlyTheNamedSessionsOwnRecord) {
  EXPECT_TRUE(text(feedback(json::object())).startsWith("Error: sessionId is required (from annotate_understanding's result)."));
  // A sessionId that is not text is an error when no session_id is there to replace it.
  EXPECT_TRUE(isError(feedback({{"sessionId", 42}})));

  const QString sessions = vm::StorageManager::shared().sessionsDir();
  const QString outside = glimmerpad_test::testHome() + "/elsewhere";
  // A record that decodes properly, so where it is used below, a not_found answer is about where
  // the file lies and not about its content.
  PresentSessionBundle bundle;
  bundle.meta.id = "x";
  ASSERT_TRUE(glimmerpad_test::writeFile(outside + "/session.json", bundle.encode()));
  // A session folder that holds no session.json, as for something other than a drawing.
  ASSERT_TRUE(glimmerpad_test::writeFile(sessions + "/recording/SESSION.md", "# Recording"));
  ASSERT_TRUE(glimmerpad_test::writeFile(sessions + "/broken/session.json", "{\"meta\": 3}"));
  QDir().mkpath(sessions + "/linked");
  // Here the folder is real and the record inside it is a link; the next line makes the session
  // folder itself the link. Both lead outside the sessions folder and must not be followed.
  ASSERT_TRUE(QFile::link(outside + "/session.json", sessions + "/linked/session.json"));
  ASSERT_TRUE(QFile::link(outside, sessions + "/dirlink"));
  // Placed directly in the sessions folder so that the ids "." and "" would find a valid record if
  // they were joined to the path unchecked.
  ASSERT_TRUE(glimmerpad_test::writeFile(sessions + "/session.json", bundle.encode()));

  for (const char* id : {"..", ".", "../elsewhere", "missing", "recording", "broken", "linked", "dirlink", ""}) {
    SCOPED_TRACE(id);
    const json result = feedback({{"sessionId", id}});
    // An unknown session is a normal answer with its own status, not a tool error.
    EXPECT_FALSE(isError(result));
    const json payload = json::parse(text(result).toStdString());
    EXPECT_EQ(payload.at("status"), "not_found");
    EXPECT_EQ(payload.size(), 3u);
    // The id comes back as it was sent, even when it is not a usable folder name.
    EXPECT_EQ(payload.at("sessionId"), id);
    // Text alone: no picture may be attached for a session that was not found.
    EXPECT_EQ(result.at("content").size(), 1u);
  }
}

// A record past its cap is a clear error, read no further; a FIFO in its place is not waited on.
TEST_F(AgentDrawingToolsTest, FeedbackOfAnOversizedOrFifoRecord) {
  const QString sessions = vm::StorageManager::shared().sessionsDir();
  QFile big(sessions + "/20260101-101010.000/session.json");
  QDir().mkpath(sessions + "/20260101-101010.000");
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // resize sets the length without writing the content, so the test makes a 200 MB file quickly.
  // The reply counts a MB as 1024 * 1024 bytes, hence exactly 200.0.
  ASSERT_TRUE(big.resize(200ll * 1024 * 1024));
  big.close();
  const json result = feedback({{"sessionId", "20260101-101010.000"}});
  EXPECT_TRUE(isError(result));
  EXPECT_EQ(text(result), "Error: session.json is too large (200.0 MB; the limit is 16.0 MB) in session "
                          "20260101-101010.000.");

  const QString fifo = sessions + "/20260101-111111.000/session.json";
  QDir().mkpath(sessions + "/20260101-111111.000");
  ASSERT_TRUE(glimmerpad_test::makeFifo(fifo));
  json pending;
  // Opening a FIFO for reading normally blocks until a writer appears, so the call runs under a
  // guard that fails the test if it waits.
  ASSERT_TRUE(glimmerpad_test::endsWithoutWaitingOn(fifo, [&] { pending = feedback({{"sessionId", "20260101-111111.000"}}); }));
  // Anything but a regular file counts as no record, so the answer is not_found and not an error.
  EXPECT_EQ(json::parse(text(pending).toStdString()).at("status"), "not_found");
}

// The pictures of one call are bounded together, from their headers, before any is decoded.
TEST_F(AgentDrawingToolsTest, PicturesPastTheCallsPixelBudgetAreRefusedBeforeDecoding) {
  // 1-bit pictures: many pixels in a few kilobytes.
  auto picture = [](int width, int height) {
    QImage image(width, height, QImage::Format_Mono);
    // A new QImage holds uninitialised memory; filling it with one value also makes the PNG
    // compress to very little.
    image.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
  };
  auto imageStroke = [](const std::string& data) {
    return json{{"kind", "image"}, {"start", {{"x", 10}, {"y", 10}}}, {"end", {{"x", 60}, {"y", 60}}},
                {"imageBase64", data}};
  };
  const std::string fourThousand = picture(4000, 4000);  // 16 million pixels
  json many = json::array();
  // Four pictures make 64 million pixels, past the limit of 50 million, though each one alone is
  // well below it.
  for (int i = 0; i < 4; ++i) many.push_back(imageStroke(fourThousand));
  const json refused = annotate({{"strokes", many}});
  EXPECT_TRUE(isError(refused));
  EXPECT_EQ(text(refused), "Error: the pictures of the image strokes are too large together: more than 50 million "
                           "pixels (the limit of one call); nothing was decoded or saved");
  // The refusal covers the whole call; the pictures that would have fitted are not stored either.
  EXPECT_TRUE(sessionFolders().isEmpty());
  EXPECT_TRUE(opener_->opened.empty());

  // Three of them fit, with an unreadable one beside them that counts for nothing.
  many.erase(many.begin());
  // Three pictures make 48 million pixels and fit. The unreadable one adds nothing to the sum and
  // does not fail the call.
  many.push_back(imageStroke("bm90IGEgcGljdHVyZQ=="));
  const json accepted = annotate({{"strokes", many}});
  ASSERT_FALSE(isError(accepted)) << text(accepted).toStdString();
  EXPECT_TRUE(QFileInfo(sessionDir(accepted) + "/session.json").isFile());
}

// A drawing whose record its own readers would refuse (past the session.json cap) is not stored.
// The case builds a record of some 30 MB: it runs in a process of its own, so that the heap it
// grows does not stay with this program (processes that later cases fork would start that large).
TEST_F(AgentDrawingToolsTest, ADrawingWhoseRecordWouldPassItsCapIsNotStored) {
  // In this style GoogleTest starts the test program anew for the child instead of only forking,
  // so the child does not inherit the heap that earlier cases have grown.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A failed expectation in the child would not reach the parent, so the child folds its checks
  // into the exit code and a line on stderr, and the parent tests both.
  EXPECT_EXIT(
      {
        json strokes = json::array();
        const std::string label(100000, 'x');
        for (int i = 0; i < 170; ++i) {
          // The labels alone pass the cap: 170 * 100000 is 17,000,000 bytes, while 16 MB is
          // 16,777,216. Fewer or shorter labels could let the record fit, and the test would then
          // fail.
          strokes.push_back({{"kind", "box"}, {"start", {{"x", 10}, {"y", 10}}}, {"end", {{"x", 60}, {"y", 60}}},
                             {"label", label}});
        }
        const json result = annotate({{"strokes", strokes}});
        const QString message = text(result);
        const bool refused =
            isError(result) &&
            message.startsWith("Error: the drawing is too large to store: its session.json would take ") &&
            message.endsWith("(the limit is 16.0 MB). Send fewer strokes. Nothing was saved.");
        const bool nothingStored = sessionFolders().isEmpty() && opener_->opened.empty();
        fprintf(stderr, "reply: %s\nstored: %s\n", qPrintable(message.left(200)), nothingStored ? "nothing" : "something");
        std::_Exit(refused && nothingStored ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "stored: nothing");
}

}  // namespace
