// The agent's recording, frame and annotation tools over the fake desktop: reply texts, images,
// errors, argument typing and the refusal of names that would leave a session folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "FifoGuard.h"
#include "RootedStorage.h"
#include "TestEnvironment.h"
#include "agent/ToolHandler.h"
#include "core/PngEncoder.h"
#include "core/StorageManager.h"
#include "platform/AllocatorPolicy.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeTextRecognitionEngine.h"
#include "recording/ScreenRecorder.h"

using nlohmann::json;
using vm::ToolHandler;

namespace {

// `SetUp` registers the fake window under this id, and tests use the id to reach its content again
// and paint into it.
constexpr uint32_t kWindow = 11;

// Item 0 is the main text. Where images are attached, captions sit at odd indexes and their
// pictures at the even ones after them. `at` throws when the item is missing or is an image, so a
// reply of the wrong shape ends the test.
QString text(const json& result, size_t item = 0) {
  return QString::fromStdString(result.at("content").at(item).at("text").get<std::string>());
}

// Data that does not decode gives a null image of size 0x0, so the size checks made by callers
// fail too.
QImage image(const json& result, size_t item) {
  const json& entry = result.at("content").at(item);
  EXPECT_EQ(entry.at("type"), "image");
  EXPECT_EQ(entry.at("mimeType"), "image/png");
  QImage decoded;
  decoded.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(entry.at("data").get<std::string>())), "PNG");
  return decoded;
}

// The format has no alpha channel, so a pixel read back later compares equal to the opaque colour
// it was filled with.
QImage solid(QSize size, QColor colour) {
  QImage result(size, QImage::Format_RGB32);
  result.fill(colour);
  return result;
}

QByteArray png(const QImage& picture) { return vm::encodePngFast(picture); }

class RecordingToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = vm::FakeDesktop::install();
    clock_ = vm::FakeClock::install();
    desktop_->addDisplay(1, QRectF(0, 0, 1920, 1080), 1.0);
    // The bounds and the content are both 800x600 on a display of scale 1.0. The "(800x600)" in
    // the start event and the sizes of the returned frames rest on that.
    desktop_->addApplicationWindow(100, "Firefox", kWindow, "Docs", QRectF(100, 50, 800, 600),
                                   solid(QSize(800, 600), QColor(128, 128, 128)));
    vm::StorageManager::shared().setSaveRawVideo(false);
    // With manual ticks a test decides when the recorder looks at the window: it moves the fake
    // clock, then calls `tickNow`.
    recorder_ = std::make_shared<vm::ScreenRecorder>(vm::StorageManager::shared(), nullptr, nullptr,
                                                     vm::ScreenRecorder::Ticks::manual);
    // The handler shares `recorder_`, so a test can act through the tools and check or drive the
    // same recorder directly.
    handler_ = std::make_unique<ToolHandler>(vm::StorageManager::shared(), recorder_);
  }
  // Cases here read and build replies of tens of megabytes: the heap goes back when each ends, so
  // that processes forked by later cases (which start as large as this one) measure themselves.
  void TearDown() override { vm::AllocatorPolicy::releaseFreePages(); }

  // Runs a tool by its name, as an agent would, and returns the whole reply. Errors come back as
  // replies with `isError` set, so callers must look for that member.
  json call(const std::string& name, const json& arguments = json::object()) {
    return handler_->handleToolCall(name, arguments);
  }
  static QString sessions() { return vm::StorageManager::shared().sessionsDir(); }

  // A session folder with the given files, made the latest.
  QString session(const QString& id, const std::map<QString, QByteArray>& files, bool latest = true) {
    const QString dir = sessions() + "/" + id;
    // The files are written before `mkpath` runs, so this counts on `writeFile` to create missing
    // parent folders. The `mkpath` below matters when `files` is empty: the folder has to exist
    // for tests that put links, FIFOs or large files into it themselves.
    for (const auto& [name, bytes] : files) EXPECT_TRUE(glimmerpad_test::writeFile(dir + "/" + name, bytes));
    QDir().mkpath(dir);
    if (latest) vm::StorageManager::shared().updateLatestLink(dir);
    return dir;
  }

  std::shared_ptr<vm::FakeDesktop> desktop_;
  std::shared_ptr<vm::FakeClock> clock_;
  std::shared_ptr<vm::ScreenRecorder> recorder_;
  std::unique_ptr<ToolHandler> handler_;
};

}  // namespace

TEST_F(RecordingToolsTest, StartPollAndStopAnAgentRecording) {
  // "FIRE" finds the application "Firefox": part of the name in another case is enough. The reply
  // repeats the name as the agent gave it, while the start event polled below carries the real
  // one.
  json started = call("start_recording", {{"app_name", "FIRE"}, {"interval_ms", 250}});
  ASSERT_FALSE(started.contains("isError")) << text(started).toStdString();
  // The id is generated, so the expected texts are built around the one the recorder reports.
  const QString id = *recorder_->recordingSessionId();
  EXPECT_EQ(text(started), "Recording started for FIRE.\n"
                           "Session ID: " + id + "\n"
                           "Session path: " + sessions() + "/" + id + "\n"
                           "Capturing at 250ms intervals. Call poll_recording to check for changes, "
                           "read_frame to inspect a frame. Call stop_recording when done.");
  // The refused second start leaves the first recording alone: the polls below still report its
  // session and its events.
  EXPECT_EQ(text(call("start_recording", {{"app_name", "Firefox"}})),
            "Error: Invalid arguments: Already recording. Call stop_recording first.");

  // A poll hands over the events since the previous poll, so the start event appears here once and
  // the poll right after it finds nothing new.
  EXPECT_EQ(text(call("poll_recording")), "Session: " + id + "\nNew events (1):\n"
                                          "  T+0.0s | recording_start | Started monitoring Firefox — Docs (800x600) | "
                                          "frame-000-start.png\n");
  EXPECT_EQ(text(call("poll_recording")),
            "No new events since last poll. Recording is active (session: " + id + ").");

  // The window changes in its top-left corner: one keyframe, readable by name.
  QPainter(&desktop_->window(kWindow)->content).fillRect(0, 0, 100, 20, Qt::white);
  // The clock moves before the tick, and the event is therefore stamped T+1.0s. The painted 100x20
  // corner falls within a single cell of the comparison grid, hence "1 cells changed".
  clock_->advanceMs(1000);
  recorder_->tickNow();
  EXPECT_EQ(text(call("poll_recording")),
            "Session: " + id + "\nNew events (1):\n"
            "  T+1.0s | visual_change | New activity in top-left area (1 cells changed). | change-001.png\n");
  // The frame is read while the recording still runs, so a keyframe must be on disk as soon as its
  // event can be polled.
  json frame = call("read_frame", {{"frame", "change-001.png"}, {"session_id", id.toStdString()}});
  ASSERT_FALSE(frame.contains("isError")) << text(frame).toStdString();
  EXPECT_EQ(text(frame), "Frame: change-001.png from session " + id);
  EXPECT_EQ(image(frame, 1).size(), QSize(800, 600));

  // This second advance has no tick. The end therefore comes at T+2.0s with a duration of 2.0s,
  // but one analyzed frame: the start and end pictures are not counted.
  clock_->advanceMs(1000);
  json stopped = call("stop_recording");
  ASSERT_FALSE(stopped.contains("isError")) << text(stopped).toStdString();
  const QString dir = sessions() + "/" + id;
  const QString manifest = QString::fromUtf8(glimmerpad_test::readFile(dir + "/SESSION.md"));
  // The manifest is read back from disk, so the reply must carry exactly the text that was saved.
  EXPECT_EQ(text(stopped), "Recording stopped.\nSession ID: " + id + "\nSession path: " + dir + "\n\n" + manifest);
  // Five items are the main text plus a caption and a picture for each of the start and end
  // frames. The keyframe change-001.png is not attached; an agent gets it through `read_frame`.
  ASSERT_EQ(stopped.at("content").size(), 5u);
  EXPECT_EQ(text(stopped, 1), "--- frame-000-start.png ---");
  EXPECT_EQ(text(stopped, 3), "--- frame-002-end.png ---");
  // Pixel (5, 5) lies inside the rectangle painted during the recording. Grey in the first picture
  // and white in the second shows that they come from before and after the change, in that order.
  EXPECT_EQ(image(stopped, 2).pixelColor(5, 5), QColor(128, 128, 128));
  EXPECT_EQ(image(stopped, 4).pixelColor(5, 5), QColor(Qt::white));
  EXPECT_TRUE(manifest.contains("- **Source:** mcp\n"));

  // The end event stays available after the stop for one more poll. Once it has been handed over,
  // polling answers that nothing is being recorded.
  EXPECT_EQ(text(call("poll_recording")), "Session: " + id + "\nNew events (1):\n"
                                          "  T+2.0s | recording_end | Recording stopped. Duration: 2.0s, "
                                          "1 frames analyzed. | frame-002-end.png\n");
  EXPECT_EQ(text(call("poll_recording")), "Not recording. Call start_recording first.");
  json again = call("stop_recording");
  EXPECT_EQ(again.at("isError"), true);
  EXPECT_EQ(text(again), "Error: Invalid arguments: Not recording.");
  // read_frame without session_id reads the folder the latest link names.
  EXPECT_EQ(text(call("read_frame", {{"frame", "frame-002-end.png"}})), "Frame: frame-002-end.png from session " + id);
}

// A recorder handed a data folder other than the home's keeps its sessions and `latest` there.
TEST_F(RecordingToolsTest, ARecordingIsKeptInTheStorageTheRecorderIsGiven) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // Declared after the temporary folder and before the recorder and handler. Locals are destroyed
  // in reverse order, so the storage outlives both of its users and the folder is removed last.
  glimmerpad_test::RootedStorage storage(root.path());
  auto recorder = std::make_shared<vm::ScreenRecorder>(storage, nullptr, nullptr, vm::ScreenRecorder::Ticks::manual);
  ToolHandler handler(storage, recorder, nullptr);
  json started = handler.handleToolCall("start_recording", {{"app_name", "Firefox"}, {"interval_ms", 250}});
  ASSERT_FALSE(started.contains("isError")) << text(started).toStdString();
  // An absent id becomes an empty string here, which makes the path checks below fail instead of
  // dereferencing an empty optional.
  const QString id = recorder->recordingSessionId().value_or(QString());
  clock_->advanceMs(1000);
  json stopped = handler.handleToolCall("stop_recording", json::object());
  ASSERT_FALSE(stopped.contains("isError")) << text(stopped).toStdString();

  const QString dir = root.path() + "/sessions/" + id;
  EXPECT_TRUE(text(stopped).contains("Session path: " + dir + "\n")) << text(stopped).toStdString();
  EXPECT_TRUE(QFileInfo(dir + "/SESSION.md").isFile());
  EXPECT_TRUE(QFileInfo(dir + "/frame-000-start.png").isFile());
  // Both sides are made canonical: that follows `latest` to its target and also evens out links in
  // the path of the temporary folder itself.
  EXPECT_EQ(QFileInfo(root.path() + "/sessions/latest").canonicalFilePath(), QFileInfo(dir).canonicalFilePath());
  // `QDir::System` makes the listing include links whose target is gone, so a stray broken
  // `latest` would be noticed as well.
  EXPECT_TRUE(QDir(sessions()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty())
      << "nothing in the home's sessions folder";
}

TEST_F(RecordingToolsTest, StartArgumentsAndErrors) {
  struct Case {
    const char* name;
    // Kept as JSON text so that each value reaches the tool with exactly the type written: a
    // number, a string or a fraction.
    const char* arguments;
    QString text;
  };
  const Case cases[] = {
      {"no app_name", R"({"interval_ms":500})", "Error: Invalid arguments: app_name is required"},
      {"app_name a number", R"({"app_name":3})", "Error: Invalid arguments: app_name is required"},
      {"no window", R"({"app_name":"Safari"})", "Error: Invalid arguments: No window found for 'Safari'"},
      {"interval too short", R"({"app_name":"Firefox","interval_ms":49})",
       "Error: Invalid arguments: interval_ms must be between 50 and 60000 (got 49)"},
      {"interval too long", R"({"app_name":"Firefox","interval_ms":60001})",
       "Error: Invalid arguments: interval_ms must be between 50 and 60000 (got 60001)"},
      {"negative interval", R"({"app_name":"Firefox","interval_ms":-1000})",
       "Error: Invalid arguments: interval_ms must be between 50 and 60000 (got -1000)"},
  };
  // 49 and 60001 lie just outside the accepted range of 50 to 60000. The negative value must be
  // reported as -1000, so it may not pass through an unsigned type on its way. No case may leave a
  // recording running, or the next one would be answered with "Already recording".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json result = call("start_recording", json::parse(c.arguments));
    // A successful reply has no `isError` member, so it is read with a default; `at` would throw
    // instead of reporting a failed check.
    EXPECT_EQ(result.value("isError", false), true);
    EXPECT_EQ(text(result), c.text);
    EXPECT_FALSE(recorder_->isRecording());
  }
  // An interval of another type counts as absent: the default applies.
  for (const char* arguments : {R"({"app_name":"Firefox","interval_ms":"250"})", R"({"app_name":"Firefox","interval_ms":2.5})"}) {
    SCOPED_TRACE(arguments);
    json result = call("start_recording", json::parse(arguments));
    EXPECT_TRUE(text(result).endsWith("Capturing at 1000ms intervals. Call poll_recording to check for changes, "
                                      "read_frame to inspect a frame. Call stop_recording when done."))
        << text(result).toStdString();
    // Without this stop the next start in the loop would be refused because a recording is already
    // active.
    call("stop_recording");
  }
  // The events of the last stopped recording have not been polled yet, so they are still
  // delivered. The id varies, so the comparison covers just the eight characters of "Session:".
  EXPECT_EQ(text(call("poll_recording")).left(8), "Session:");
}

TEST_F(RecordingToolsTest, ReadFrameRefusesEverythingButImagesOfTheSession) {
  // The frame is missing here too, yet the reply speaks of the session: the session is resolved
  // before the frame argument is checked. Once `latest` exists, the same empty arguments give the
  // error about the frame.
  EXPECT_EQ(text(call("read_frame", json::object())), "Error: Invalid arguments: No latest session. Provide session_id.");
  const QString dir = session("20260101-101010.000", {{"change-001.png", png(solid(QSize(2000, 1000), Qt::red))},
                                                      {"SESSION.md", "# Glimmerpad Session\n"},
                                                      {"notes.txt", "secret"}});
  // Something outside the sessions folder, and a link from the session folder to it.
  ASSERT_TRUE(glimmerpad_test::writeFile(vm::StorageManager::shared().baseDir() + "/outside.png",
                                         png(solid(QSize(4, 4), Qt::blue))));
  // `symlink` returns 0 on success. The link has an image name and points to a real picture, so
  // only its target can be the reason to refuse it.
  ASSERT_EQ(::symlink(QFile::encodeName(vm::StorageManager::shared().baseDir() + "/outside.png").constData(),
                      QFile::encodeName(dir + "/linked.png").constData()), 0);

  json latest = call("read_frame", {{"frame", "change-001.png"}});
  EXPECT_EQ(text(latest), "Frame: change-001.png from session 20260101-101010.000");
  // The longer side is brought down to 1024 and the other follows in proportion: 2000x1000 times
  // 0.512 gives 1024x512.
  EXPECT_EQ(image(latest, 1).size(), QSize(1024, 512));
  EXPECT_EQ(text(call("read_frame", json::object())), "Error: Invalid arguments: frame parameter is required");

  struct Case {
    const char* name;
    json arguments;
    QString frame;
  };
  // The NUL case passes its length because a plain literal would end at the NUL and name the real
  // image: 14 characters, the NUL and "x" make 16. The id with a slash leads back to the real
  // session and is still refused for its form. With ".." as the id, outside.png does exist in the
  // folder reached.
  const Case cases[] = {
      {"parent folder", {{"frame", "../outside.png"}}, "../outside.png"},
      {"nested path", {{"frame", "a/change-001.png"}}, "a/change-001.png"},
      {"dot dot", {{"frame", ".."}}, ".."},
      {"empty", {{"frame", ""}}, ""},
      {"NUL inside", {{"frame", std::string("change-001.png\0x", 16)}}, QString("change-001.png") + QChar(0) + "x"},
      {"the manifest", {{"frame", "SESSION.md"}}, "SESSION.md"},
      {"another file", {{"frame", "notes.txt"}}, "notes.txt"},
      {"a link out of the folder", {{"frame", "linked.png"}}, "linked.png"},
      {"session id with a slash", {{"frame", "change-001.png"}, {"session_id", "../sessions/20260101-101010.000"}}, "change-001.png"},
      {"session id dot dot", {{"frame", "outside.png"}, {"session_id", ".."}}, "outside.png"},
      {"session that does not exist", {{"frame", "change-001.png"}, {"session_id", "20990101-000000.000"}}, "change-001.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json result = call("read_frame", c.arguments);
    EXPECT_EQ(result.value("isError", false), true);
    // Every refusal reads the same and repeats the name as given, NUL included, so the agent is
    // not told which rule turned it away.
    EXPECT_EQ(text(result), "Error: Invalid arguments: Frame not found: " + c.frame);
  }
}

TEST_F(RecordingToolsTest, GetAnnotationsReturnsTheLatestManifestAndRegions) {
  EXPECT_EQ(text(call("get_annotations")),
            "No annotations found. Use Super+Ctrl+P to place markers on screen, then submit.");
  // display-1.png is a picture without the region prefix and region-x.txt has the prefix without
  // being a picture. Neither may appear in the reply.
  std::map<QString, QByteArray> files{{"SESSION.md", "# Glimmerpad Session\n\n**App:** Docs\n"},
                                      {"display-1.png", png(solid(QSize(8, 8), Qt::gray))},
                                      {"region-x.txt", "not an image"}};
  // Region i is 10 + i pixels wide, so the width of a returned picture tells which file it came
  // from.
  for (int i = 1; i <= 12; ++i) files[QString("region-%1.png").arg(i)] = png(solid(QSize(10 + i, 10), Qt::green));
  const QString dir = session("20260101-101010.000", files);

  // The engine is shared: the real one comes back when this test ends.
  std::shared_ptr<vm::TextRecognitionEngine> realEngine = vm::TextRecognitionEngine::shared();
  // A scope guard: `this` serves only as a non-null pointer, since the deleter would not run for a
  // null one, and the deleter ignores it. The engine is captured before the fake is installed, and
  // it is put back even when an `ASSERT` leaves the test early.
  std::unique_ptr<void, std::function<void(void*)>> restore(
      this, [realEngine](void*) { vm::TextRecognitionEngine::setShared(realEngine); });
  auto engine = vm::FakeTextRecognitionEngine::install();
  engine->setLines({{"Hello", QRectF(0, 0, 1, 1), 0.9f}});
  json result = call("get_annotations", {{"ocr", true}});
  // One manifest text plus a caption and a picture for each of the 12 regions: 1 + 2 * 12 = 25.
  ASSERT_EQ(result.at("content").size(), 25u);
  EXPECT_EQ(text(result), "Session path: " + dir + "\n\n# Glimmerpad Session\n\n**App:** Docs\n");
  // File names are ordered as text, not as numbers, so region-10 comes straight after region-1 and
  // before region-2.
  const QStringList order = {"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"};
  for (int i = 0; i < order.size(); ++i) {
    // Region number i in this order has its caption at 1 + 2i and its picture at 2 + 2i. For i = 1
    // that is region-10.png: items 3 and 4, with a width of 20.
    EXPECT_EQ(text(result, size_t(1 + 2 * i)), "--- region-" + order[i] + ".png ---\nRecognized text:\nHello");
    EXPECT_EQ(image(result, size_t(2 + 2 * i)).width(), 10 + order[i].toInt());
  }
  // "ocr" of another type counts as false.
  EXPECT_EQ(text(call("get_annotations", {{"ocr", "yes"}}), 1), "--- region-1.png ---");

  // `latest` stays behind and now points to nothing. That is answered differently from having no
  // `latest` at all.
  QDir(dir).removeRecursively();
  EXPECT_EQ(text(call("get_annotations")), "No SESSION.md found in latest session.");
}

// A data folder that cannot be written: the agent is told, never answered with a success text.
TEST_F(RecordingToolsTest, AFolderThatCannotBeWrittenIsReportedToTheAgent) {
  const QString dirs = sessions();
  QDir().mkpath(dirs);
  // A plain file takes the place of the sessions folder, so creating anything below it fails with
  // "Not a directory". Unlike removed write permission, this also stops a test run as root.
  ASSERT_TRUE(QDir().rename(dirs, dirs + ".moved"));
  ASSERT_TRUE(glimmerpad_test::writeFile(dirs, "not a folder"));
  json refused = call("start_recording", {{"app_name", "Firefox"}});
  EXPECT_EQ(refused.value("isError", false), true);
  EXPECT_TRUE(text(refused).startsWith("Error: Recording not started: cannot write into ")) << text(refused).toStdString();
  EXPECT_TRUE(text(refused).endsWith("(Not a directory)"));
  EXPECT_FALSE(recorder_->isRecording());
  // The file has to go first: the real folder cannot be renamed back onto a name that is taken.
  QFile::remove(dirs);
  ASSERT_TRUE(QDir().rename(dirs + ".moved", dirs));

  // The folder is replaced under the running recording: the stop says nothing was kept.
  ASSERT_FALSE(call("start_recording", {{"app_name", "Firefox"}}).contains("isError"));
  const QString id = *recorder_->recordingSessionId();
  const QString dir = sessions() + "/" + id;
  // The start frame was saved in this folder and is lost with it. What the stop still has to
  // write, the end frame and the manifest, then fails against the plain file put at the same path.
  ASSERT_TRUE(QDir(dir).removeRecursively());
  ASSERT_TRUE(glimmerpad_test::writeFile(dir, "not a folder"));
  json stopped = call("stop_recording");
  EXPECT_EQ(stopped.value("isError", false), true);
  // With no tick in between, no keyframe took number 1, so the end frame is frame-001-end.png here
  // and not 002 as in the first test. The reply names each file that failed and still gives the id
  // and path.
  EXPECT_EQ(text(stopped), "Error: Recording stopped, but the session was not saved. Not saved (Not a directory): "
                           "frame-001-end.png, SESSION.md\nSession ID: " + id + "\nSession path: " + dir);
  EXPECT_FALSE(recorder_->isRecording());
  // `latest` was never moved to the folder.
  EXPECT_TRUE(text(call("get_annotations")).startsWith("No annotations found.")) << text(call("get_annotations")).toStdString();
}

namespace {

// The target is stored as given: a relative one is resolved from the folder holding the link, and
// it need not exist. Creation fails if `at` is already taken.
bool makeLink(const QString& target, const QString& at) {
  return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

// A file of `size` bytes that takes no room on disk.
bool sparseFile(const QString& path, qint64 size) {
  // The extended file reads back as zero bytes, so whatever its name says, it does not decode as a
  // picture.
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Counts the reply as serialized JSON, where pictures are base64 and take about a third more room
// than their files.
size_t replyBytes(const json& result) { return result.dump().size(); }

}  // namespace

// Nothing outside the sessions folder reaches the agent through `latest` or a linked file.
TEST_F(RecordingToolsTest, LatestAndSessionFilesNeverLeadOutOfTheSessionsFolder) {
  const QString base = vm::StorageManager::shared().baseDir();
  // A folder outside named like a session, with a manifest and a picture of its own.
  const QString outside = base + "/elsewhere/20260101-090000.000";
  ASSERT_TRUE(glimmerpad_test::writeFile(outside + "/SESSION.md", "private notes"));
  ASSERT_TRUE(glimmerpad_test::writeFile(outside + "/private.png", png(solid(QSize(4, 4), Qt::blue))));
  ASSERT_TRUE(glimmerpad_test::writeFile(outside + "/region-1.png", png(solid(QSize(4, 4), Qt::blue))));
  const QString noLatest = "No annotations found. Use Super+Ctrl+P to place markers on screen, then submit.";

  struct Case {
    const char* what;
    std::function<void()> arrange;  // points `latest` somewhere
  };
  const QString latest = sessions() + "/latest";
  // Each `arrange` returns void because the `ASSERT` macros require it. A failed one leaves just
  // the lambda, so the checks in the loop still run. The relative target in the last case starts
  // from the sessions folder, where the link lies.
  const Case cases[] = {
      {"latest to a folder outside", [&] { ASSERT_TRUE(makeLink(outside, latest)); }},
      {"latest to a link inside that leads outside",
       [&] {
         ASSERT_TRUE(makeLink(outside, sessions() + "/20260101-090000.000"));
         ASSERT_TRUE(makeLink(sessions() + "/20260101-090000.000", latest));
       }},
      {"latest up and out", [&] { ASSERT_TRUE(makeLink("../elsewhere/20260101-090000.000", latest)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir().mkpath(sessions());
    // Removing a link leaves its target alone. Both names must be free before `arrange` runs,
    // since a link cannot be created over an existing entry.
    QFile::remove(latest);
    QFile::remove(sessions() + "/20260101-090000.000");
    c.arrange();
    EXPECT_EQ(text(call("get_annotations")), noLatest);
    // private.png does exist in the folder outside, so the answer must be that there is no latest
    // session; "Frame not found" would mean the link had been accepted.
    EXPECT_EQ(text(call("read_frame", {{"frame", "private.png"}})),
              "Error: Invalid arguments: No latest session. Provide session_id.");
  }

  // A real session folder whose manifest and region image are links to files outside.
  QFile::remove(latest);
  // From here `latest` names a genuine session folder, so the checks below depend on how each
  // single file in it is treated.
  const QString dir = session("20260101-101010.000", {});
  ASSERT_TRUE(makeLink(outside + "/SESSION.md", dir + "/SESSION.md"));
  EXPECT_EQ(text(call("get_annotations")), "No SESSION.md found in latest session.");
  // The link is removed before the write so that the new manifest is a file of this folder, not
  // text written through the link into the one outside.
  ASSERT_TRUE(QFile::remove(dir + "/SESSION.md"));
  ASSERT_TRUE(glimmerpad_test::writeFile(dir + "/SESSION.md", "# Mine\n"));
  ASSERT_TRUE(makeLink(outside + "/region-1.png", dir + "/region-1.png"));
  const json result = call("get_annotations");
  EXPECT_EQ(result.at("content").size(), 1u) << "the linked region is not sent";
}

TEST_F(RecordingToolsTest, AManifestThatIsAFifoIsNeverWaitedOn) {
  const QString dir = session("20260101-101010.000", {});
  // Opening a FIFO for reading normally blocks until something opens it for writing, so a tool
  // that simply opened the manifest would hang. It has to be answered like a missing file.
  ASSERT_TRUE(glimmerpad_test::makeFifo(dir + "/SESSION.md"));
  json result;
  ASSERT_TRUE(glimmerpad_test::endsWithoutWaitingOn(dir + "/SESSION.md", [&] { result = call("get_annotations"); }));
  EXPECT_EQ(text(result), "No SESSION.md found in latest session.");
  // The name is a valid image name and no link is involved, so the file type alone must lead to
  // the refusal.
  ASSERT_TRUE(glimmerpad_test::makeFifo(dir + "/frame.png"));
  ASSERT_TRUE(glimmerpad_test::endsWithoutWaitingOn(dir + "/frame.png",
                                                    [&] { result = call("read_frame", {{"frame", "frame.png"}}); }));
  EXPECT_EQ(text(result), "Error: Invalid arguments: Frame not found: frame.png");
}

// Past each kind's cap the agent gets a clear error, and no reply grows past what the launcher
// relays (64 MiB).
TEST_F(RecordingToolsTest, LargeSessionFilesGiveAClearErrorAndRepliesStayRelayable) {
  const QString dir = session("20260101-101010.000", {});
  ASSERT_TRUE(sparseFile(dir + "/SESSION.md", 300ll * 1024 * 1024));
  json result = call("get_annotations");
  EXPECT_TRUE(result.value("isError", false));
  EXPECT_EQ(text(result),
            "Error: The latest session's SESSION.md is too large (300.0 MB; the limit is 8.0 MB).");

  // This is over the 64 MB cap on a frame file, so it is refused by size. blob.png below stays
  // under that cap and fails later, when it cannot be decoded to be made smaller.
  ASSERT_TRUE(sparseFile(dir + "/huge.png", 100ll * 1024 * 1024));
  EXPECT_EQ(text(call("read_frame", {{"frame", "huge.png"}})),
            "Error: Invalid arguments: huge.png is too large (100.0 MB; the limit is 64.0 MB).");
  // Within the file cap but too large to go out unchanged, and nothing that could be reduced.
  ASSERT_TRUE(sparseFile(dir + "/blob.png", 20ll * 1024 * 1024));
  EXPECT_EQ(text(call("read_frame", {{"frame", "blob.png"}})),
            "Error: Invalid arguments: blob.png is too large to send and is not a picture that can be reduced.");
  // A small picture padded to 20 MB goes out encoded again, at its own size.
  QByteArray padded = png(solid(QSize(40, 30), Qt::red));
  // A PNG ends at its own end marker, so decoders ignore the zeros after it and the file stays a
  // valid picture that is merely too large to send as it is.
  padded.append(QByteArray(20 * 1024 * 1024, '\0'));
  ASSERT_TRUE(glimmerpad_test::writeFile(dir + "/padded.png", padded));
  result = call("read_frame", {{"frame", "padded.png"}});
  EXPECT_EQ(image(result, 1).size(), QSize(40, 30));
  // Less than 1 MB for a file of over 20 MB shows that the padding was dropped by encoding the
  // picture again.
  EXPECT_LT(replyBytes(result), 1024u * 1024);

  // Region files each just small enough to go out unchanged: together they would pass the
  // relay's limit, so the last ones are left out and the reply says so.
  ASSERT_TRUE(QFile::remove(dir + "/SESSION.md"));
  // The oversized manifest had to go, because it ends the call with an error before the regions
  // are reached.
  ASSERT_TRUE(glimmerpad_test::writeFile(dir + "/SESSION.md", "# Regions\n"));
  // In base64 each 8 MiB file grows to about 10.7 MiB. Four make about 42.7 MiB and six reach 64
  // MiB before any other text. The contents are not a picture, so the checks below look at
  // captions and counts and decode nothing.
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(glimmerpad_test::writeFile(dir + QString("/region-%1.png").arg(i), QByteArray(8 * 1024 * 1024, 'x')));
  }
  result = call("get_annotations");
  EXPECT_LT(replyBytes(result), 64u * 1024 * 1024);
  const json& content = result.at("content");
  // The manifest, four pairs of caption and image, and the closing note make ten items. The fourth
  // caption is item 7 and the note is item 9.
  ASSERT_EQ(content.size(), 1u + 2 * 4 + 1);
  EXPECT_EQ(text(result, 7), "--- region-4.png ---");
  EXPECT_EQ(text(result, 9), "(2 more image(s) left out: the reply would pass its size limit)");
}
