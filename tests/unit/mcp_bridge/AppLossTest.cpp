// What the launcher says about a recording of an application that is gone: the recording the
// relayed replies told of, found on disk as interrupted, saved at quit or cut short, and the note
// set at the head of the first reply that can carry it.
#include <gtest/gtest.h>

#include <QDir>

#include <nlohmann/json.hpp>

#include "TestEnvironment.h"
#include "agent/AppLoss.h"

namespace {

using nlohmann::json;
using vm::AppLoss::LostRecording;

// Builds a tools/call request with id 1 and empty arguments. The tool name is spliced in
// unescaped, so it has to be a plain name without quotes or backslashes.
std::string call(const std::string& tool) {
  return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":{}}})";
}
// Builds a successful tool result with one text item. Going through the JSON library escapes the
// line breaks in the text, which the multi-line session replies below need.
std::string textReply(const std::string& text) {
  return json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"content", json::array({{{"type", "text"}, {"text", text}}})}}}}.dump();
}

// One tracker sees all the steps in order, so each expected value depends on the steps before it;
// moving or removing a row changes what the later rows must expect.
TEST(AppLoss, TheRecordingTheRepliesToldOfIsFollowed) {
  struct Step {
    std::string request;
    std::string reply;
    // Empty means that no recording is being followed.
    std::optional<QString> recording;  // after the step
  };
  // The tool asked for matters as much as the reply: "Session ID:" counts after start_recording
  // but is ignored after list_windows. A poll names its session either as "(session: b)" or as
  // "Session: c", and both replace the id held before. "Not recording" clears the id, and so does
  // a stop_recording answered with an error.
  const std::vector<Step> steps = {
      {call("start_recording"),
       textReply("Recording started for xterm.\nSession ID: 2026-12-15_10-00-00-recording-xterm\nSession path: /s/x"),
       QString("2026-12-15_10-00-00-recording-xterm")},
      {call("list_windows"), textReply("Session ID: not-a-recording"), QString("2026-12-15_10-00-00-recording-xterm")},
      {call("poll_recording"), textReply("No new events since last poll. Recording is active (session: b)."),
       QString("b")},
      {call("poll_recording"), textReply("Session: c\nNew events (1):\n  x\n"), QString("c")},
      {call("poll_recording"), textReply("Not recording. Call start_recording first."), std::nullopt},
      {call("start_recording"), textReply("Recording started for xterm.\nSession ID: d\nSession path: /s/d"),
       QString("d")},
      {call("stop_recording"), R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"x"}})", std::nullopt},
  };
  vm::AppLoss::RecordingTracker tracker;
  for (const Step& step : steps) {
    tracker.observe(step.request, step.reply);
    EXPECT_EQ(tracker.sessionId(), step.recording) << step.request << " → " << step.reply;
  }
}

TEST(AppLoss, TheLostRecordingIsNamedByWhatTheDiskHolds) {
  const QString sessions = glimmerpad_test::testHome() + "/sessions";
  // Makes a session folder holding the named files and returns its path. The content is just "x",
  // so the states expected here follow from which files are present.
  auto session = [&](const QString& id, const QStringList& files) {
    const QString dir = sessions + "/" + id;
    EXPECT_TRUE(QDir().mkpath(dir));
    for (const QString& file : files) EXPECT_TRUE(glimmerpad_test::writeFile(dir + "/" + file, "x"));
    return dir;
  };
  // A manifest without an in-progress record reads as saved at quit; a folder with neither of the
  // two reads as cut short.
  const QString saved = session("saved", {"SESSION.md"});
  const QString cut = session("cut", {"start.png"});
  // Both folders already exist here, so leftover sessions alone are not reported when the replies
  // told of no recording.
  EXPECT_EQ(vm::AppLoss::lostRecording(sessions, std::nullopt), std::nullopt) << "nothing recording, nothing told";
  auto lost = vm::AppLoss::lostRecording(sessions, QString("saved"));
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->state, LostRecording::State::savedAtQuit);
  EXPECT_EQ(lost->path, saved);
  lost = vm::AppLoss::lostRecording(sessions, QString("cut"));
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->state, LostRecording::State::cutShort);

  // An in-progress record nobody holds is an interrupted recording, whatever the replies said.
  const QString interrupted = session("interrupted", {".recording.json"});
  // The id asked for is still "saved", yet the answer is "interrupted". That folder is therefore
  // made only after the checks above; made earlier, it would take their place too.
  lost = vm::AppLoss::lostRecording(sessions, QString("saved"));
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->id, "interrupted");
  EXPECT_EQ(lost->state, LostRecording::State::interrupted);
  EXPECT_EQ(lost->path, interrupted);
  (void)cut;

  // The empty second argument is the reason an application does not answer; there is none to give
  // here. The recording is built by hand, so this checks the wording apart from the search on
  // disk.
  const QString note = vm::AppLoss::noteText(vm::AppLoss::How::quit, {}, LostRecording{"saved", saved, LostRecording::State::savedAtQuit});
  EXPECT_EQ(note, "Note: the Glimmerpad app this session was using quit; a new one was started and answers from here "
                  "on. Its recording (session saved) was stopped and saved at quit: " + saved);
}

TEST(AppLoss, TheNoteGoesAtTheHeadOfATextOrAnErrorAndWaitsOtherwise) {
  const QString note = "Note: lost.";
  // The id is spelled 1e2 on purpose: parsed and written again as a number it would come out as
  // 100.0. The expected replies are compared as text, so the client's own spelling has to survive.
  const std::string request = R"({"jsonrpc":"2.0","id":1e2,"method":"tools/call","params":{"name":"x"}})";
  struct Case {
    const char* name;
    std::string reply;
    // Empty means the reply has no place for the note, so the caller has to keep it for a later
    // one.
    std::optional<std::string> noted;
  };
  // A tool result gets the note as a new first text item, ahead of "a". An error gets it in front
  // of its message, parted by a blank line, and keeps its code. An empty result and a batch are
  // declined rather than reshaped.
  const std::vector<Case> cases = {
      {"a tool's result", R"({"id":1e2,"jsonrpc":"2.0","result":{"content":[{"text":"a","type":"text"}]}})",
       R"({"id":1e2,"jsonrpc":"2.0","result":{"content":[{"text":"Note: lost.","type":"text"},{"text":"a","type":"text"}]}})"},
      {"an error", R"({"error":{"code":-32602,"message":"Invalid arguments: Not recording."},"id":1e2,"jsonrpc":"2.0"})",
       R"({"error":{"code":-32602,"message":"Note: lost.\n\nInvalid arguments: Not recording."},"id":1e2,"jsonrpc":"2.0"})"},
      {"a ping's empty result", R"({"id":1e2,"jsonrpc":"2.0","result":{}})", std::nullopt},
      {"a batch", R"([{"id":1,"jsonrpc":"2.0","result":{}}])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(vm::AppLoss::withNote(c.reply, request, note), c.noted) << c.name;
}

// What the session hears of its own recording once its application is gone: the folder as the
// disk holds it now (the next start may have completed its manifest), said in the reply to the
// session's next stop_recording or poll_recording when that reply says nothing is recording.
TEST(AppLoss, TheSessionsOwnRecordingIsSpokenOfWhenItAsksAfterIt) {
  const QString sessions = glimmerpad_test::testHome() + "/sessions";
  // An empty manifest means that no SESSION.md is written at all, which is how the interrupted and
  // cut cases are set up.
  auto session = [&](const QString& id, const QByteArray& manifest, bool inProgress) {
    const QString dir = sessions + "/" + id;
    EXPECT_TRUE(QDir().mkpath(dir));
    if (!manifest.isEmpty()) {
      EXPECT_TRUE(glimmerpad_test::writeFile(dir + "/SESSION.md", manifest));
    }
    if (inProgress) {
      EXPECT_TRUE(glimmerpad_test::writeFile(dir + "/.recording.json", "{}"));
    }
    return dir;
  };
  struct Case {
    QString id;
    QByteArray manifest;
    bool inProgress;
    LostRecording::State state;
    std::string said;  // what the reply adds, after "The recording this session started (session <id>) "
  };
  // The recovered and saved manifests differ only in the "Interrupted" line, so the manifest has
  // to be read, not merely found. The interrupted case has just the in-progress record, and the
  // cut case has an empty folder.
  const std::vector<Case> cases = {
      {"interrupted", {}, true, LostRecording::State::interrupted,
       "was interrupted when the Glimmerpad app it ran in ended; what it recorded is kept in "},
      {"recovered", "# Glimmerpad Session\n\n- **Type:** recording\n- **Interrupted:** the recording ended\n", false,
       LostRecording::State::recovered,
       "was interrupted when the Glimmerpad app it ran in ended; what it recorded was saved (its manifest completed "
       "at the next start) in "},
      {"saved", "# Glimmerpad Session\n\n- **Type:** recording\n", false, LostRecording::State::savedAtQuit,
       "was stopped and saved when the Glimmerpad app it ran in quit: "},
      {"cut", {}, false, LostRecording::State::cutShort, "ended with the Glimmerpad app it ran in; its files are in "},
  };
  // This refusal is a tool result marked isError, not a JSON-RPC error, so the words have to be
  // found in the text item.
  const std::string notRecording =
      R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"Error: Invalid arguments: Not recording.","type":"text"}],"isError":true}})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    const QString dir = session(c.id, c.manifest, c.inProgress);
    // The id is given, so a state always comes back here, unlike the search above, which may find
    // nothing.
    const LostRecording lost = vm::AppLoss::describe(sessions, c.id);
    EXPECT_EQ(lost.state, c.state);
    EXPECT_EQ(lost.path, dir);
    const std::string text = "The recording this session started (session " + c.id.toStdString() + ") " + c.said +
                             dir.toStdString() + ".";
    const std::optional<std::string> told = vm::AppLoss::withLostRecording(notRecording, call("stop_recording"), lost);
    ASSERT_TRUE(told);
    // The tool's own answer stays first and the recording's fate follows as a second item, the
    // reverse of the note, which goes at the head.
    const json expected = json::array({json{{"text", "Error: Invalid arguments: Not recording."}, {"type", "text"}},
                                       json{{"text", text}, {"type", "text"}}});
    EXPECT_EQ(json::parse(*told)["result"]["content"], expected);
  }
  const LostRecording lost = vm::AppLoss::describe(sessions, "cut");
  // Only a reply to stop or poll that says nothing is recording.
  EXPECT_TRUE(vm::AppLoss::withLostRecording(textReply("Not recording. Call start_recording first."),
                                             call("poll_recording"), lost));
  // The same reply that was extended for stop_recording is left alone when another tool was asked.
  EXPECT_FALSE(vm::AppLoss::withLostRecording(notRecording, call("list_windows"), lost));
  EXPECT_FALSE(vm::AppLoss::withLostRecording(textReply("No new events since last poll. Recording is active (session: x)."),
                                              call("poll_recording"), lost));
}

// The path /s/r is only a value here: the text is made from the record passed in.
TEST(AppLoss, TheNoteOfAnAppThatTookThePlaceSaysWhetherItAnswers) {
  const LostRecording recording{"r", "/s/r", LostRecording::State::interrupted};
  EXPECT_EQ(vm::AppLoss::noteText(vm::AppLoss::How::replaced, {}, recording),
            "Note: the Glimmerpad app this session was using has ended and another Glimmerpad app took its place; "
            "that one answers from here on. Its recording (session r) was interrupted; what it recorded is kept in /s/r");
  // A reason turns "that one answers" into "it does not answer", with the reason in brackets. With
  // no recording given, the note has no sentence about one.
  EXPECT_EQ(vm::AppLoss::noteText(vm::AppLoss::How::replaced, "its host did not answer within 10 s", std::nullopt),
            "Note: the Glimmerpad app this session was using has ended and another Glimmerpad app took its place; it "
            "does not answer (its host did not answer within 10 s), so this reply comes from a stand-in without the "
            "app's state.");
}

}  // namespace
