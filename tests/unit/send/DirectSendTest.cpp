// The send sequence over a recording driver, the texts, and the platform driver over the fake
// desktop, clipboard and keyboard.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QImage>

#include "TestEnvironment.h"
#include "core/DirectSend.h"
#include "core/Log.h"
#include "core/PlatformPasteDriver.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeKeySynthesizer.h"

using namespace vm;

namespace {

// Checks the send sequence at two levels. The first tests run DirectSend against a driver that
// logs its calls and takes its focus answers from a script, so the order of steps, the early stops
// and the queueing of two sends can be compared as plain strings. Between them stand checks of the
// texts a send can carry. The later tests put the real PlatformPasteDriver over fake desktop,
// clipboard and keyboard objects and read the logs of those fakes. Both levels go through runSend,
// which blocks until the coroutine has its outcome.
const SendTarget kClaude{"Claude", "com.anthropic.claudefordesktop", SendTargetKind::ai};
const SendTarget kSlack{"Slack", "com.tinyspeck.slackmacgap", SendTargetKind::comms};

// Records each call; the focus check answers from a script (true once the script runs out).
class RecordingDriver : public PasteDriver {
 public:
  // With running set to false, activate reports failure, which stands for a target that is not
  // running. The tag is a prefix written to the shared log alone, so the driver's own calls list
  // stays comparable without it.
  explicit RecordingDriver(bool running = true, QString tag = {}) : running_(running), tag_(tag) {}

  QCoro::Task<bool> activate(const QString& bundleID) override {
    record("activate " + bundleID);
    co_return running_;
  }
  // The pixels are not compared: the image is known by the text under the key "tag", which
  // tagged() sets. An image without that text is logged with an empty name.
  void writeImage(const QImage& image) override { record("writeImage " + image.text("tag")); }
  bool targetHasFocus() override {
    record("targetHasFocus");
    // The call is recorded before the answer is chosen, so a refused check shows up in the log
    // too. Answers are used up from the front: {true, false} lets the first paste through and
    // refuses the second.
    if (focusAnswers.isEmpty()) return true;
    return focusAnswers.takeFirst();
  }
  void paste() override { record("paste"); }
  void writeText(const QString& text) override { record("writeText " + text); }
  QCoro::Task<> settle() override {
    record("settle");
    // The record is made before the wait, so the log shows when a pause began. A non-zero settleMs
    // suspends the coroutine and gives another send the chance to run in between.
    co_await QCoro::sleepFor(std::chrono::milliseconds(settleMs));
  }

  QList<bool> focusAnswers;
  int settleMs = 0;
  QStringList calls;
  // A raw pointer that the driver does not own: the list must outlive the driver's last call. Null
  // means that calls go to the driver's own list alone.
  QStringList* shared = nullptr;  // one log for several drivers

 private:
  void record(const QString& call) {
    calls.append(call);
    if (shared) shared->append(tag_ + call);
  }
  bool running_;
  QString tag_;
};

// A one-pixel image that names itself in the driver's log.
QImage tagged(const QString& tag) {
  // One pixel is the least that works: a null QImage has nowhere to keep a text, so the tag would
  // be lost.
  QImage image(1, 1, QImage::Format_RGB32);
  image.setText("tag", tag);
  return image;
}

std::vector<QImage> taggedAll(const QStringList& tags) {
  std::vector<QImage> images;
  for (const QString& tag : tags) images.push_back(tagged(tag));
  return images;
}

// waitFor runs an event loop until the task is done. That loop is needed because settle() sleeps
// on a timer, which fires only while events are processed.
SendOutcome runSend(std::vector<QImage> regions, std::optional<QString> metadata,
                    const SendTarget& target, std::shared_ptr<PasteDriver> driver) {
  return QCoro::waitFor(DirectSend::send(std::move(regions), std::move(metadata), target, driver));
}

TEST(DirectSendTest, PlanPastesMetadataOnlyForAiWithoutImageMode) {
  using C = DirectSend::Plan::Clipboard;
  struct Case {
    SendTargetKind kind;
    bool imageMode;
    DirectSend::Plan plan;
  };
  // The ai kind without image mode is the one row that gives true and the metadata clipboard. The
  // other four give false and the image clipboard.
  const Case cases[] = {
      {SendTargetKind::ai, false, {true, C::metadata}},
      {SendTargetKind::ai, true, {false, C::image}},
      {SendTargetKind::comms, false, {false, C::image}},
      {SendTargetKind::custom, false, {false, C::image}},
      {SendTargetKind::custom, true, {false, C::image}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DirectSend::plan(c.kind, c.imageMode), c.plan)
        << int(c.kind) << " imageMode=" << c.imageMode;
}

TEST(DirectSendTest, SequenceOrderAndOutcomes) {
  struct Case {
    const char* name;
    bool running;
    int images;
    std::optional<QString> metadata;
    QList<bool> focus;
    QStringList calls;
    // The fields are success, images sent and images requested. A stopped send reports 0 sent even
    // when an earlier image was pasted: the row that loses the focus before the second paste has
    // one "paste" in its log and still expects {false, 0, 2}.
    SendOutcome outcome;
  };
  const QString id = kClaude.bundleID;
  // Content goes on the clipboard first, then the focus is checked, then the paste follows, so a
  // refused step still leaves its write in the log. Each image paste is followed by a settle,
  // which keeps the next write from replacing the clipboard too early. A text comes last and has
  // no settle after it.
  const Case cases[] = {
      {"two images and a text", true, 2, "meta", {},
       {"activate " + id, "writeImage png0", "targetHasFocus", "paste", "settle", "writeImage png1",
        "targetHasFocus", "paste", "settle", "writeText meta", "targetHasFocus", "paste"},
       {true, 2, 2}},
      {"without a text it ends with a settle", true, 1, std::nullopt, {},
       {"activate " + id, "writeImage png0", "targetHasFocus", "paste", "settle"},
       {true, 1, 1}},
      {"zero images and a text", true, 0, "meta", {},
       {"activate " + id, "writeText meta", "targetHasFocus", "paste"},
       {true, 0, 0}},
      {"target not running: nothing written, no key", false, 3, "meta", {},
       {"activate " + id}, {false, 0, 3}},
      {"focus lost before the second paste", true, 2, "meta", {true, false},
       {"activate " + id, "writeImage png0", "targetHasFocus", "paste", "settle",
        "writeImage png1", "targetHasFocus"},
       {false, 0, 2}},
      {"focus lost before the text", true, 1, "meta", {true, false},
       {"activate " + id, "writeImage png0", "targetHasFocus", "paste", "settle",
        "writeText meta", "targetHasFocus"},
       {false, 0, 1}},
  };
  for (const auto& c : cases) {
    auto driver = std::make_shared<RecordingDriver>(c.running);
    driver->focusAnswers = c.focus;
    std::vector<QImage> regions;
    // Tags come from the index, so the log proves the order of the images as well as their number.
    for (int i = 0; i < c.images; ++i) regions.push_back(tagged("png" + QString::number(i)));
    EXPECT_EQ(runSend(regions, c.metadata, kClaude, driver), c.outcome) << c.name;
    EXPECT_EQ(driver->calls, c.calls) << c.name;
  }
}

TEST(DirectSendTest, RefusedPasteIsLogged) {
  // Has to exist before the send starts, as the message is written while the send runs.
  LogCapture log;
  auto driver = std::make_shared<RecordingDriver>();
  driver->focusAnswers = {false};
  runSend(taggedAll({"png"}), std::nullopt, kSlack, driver);
  EXPECT_TRUE(log.contains(
      "glimmerpad: direct send to Slack stopped: the focus left it, nothing more is pasted"))
      << log.lines().join("\n").toStdString();
}

TEST(DirectSendTest, SecondSendWaitsForTheFirst) {
  QStringList log;
  auto first = std::make_shared<RecordingDriver>(true, "A ");
  auto second = std::make_shared<RecordingDriver>(true, "B ");
  first->shared = second->shared = &log;
  // A real pause in both drivers makes overlapping possible: without queueing, B's steps could
  // land inside A's 30 ms waits.
  first->settleMs = second->settleMs = 30;
  auto a = DirectSend::send(taggedAll({"1", "2"}), std::nullopt, kSlack, first);
  auto b = DirectSend::send(taggedAll({"3"}), std::nullopt, kSlack, second);
  // Waiting for the second send first is deliberate: its loop also has to carry the first one to
  // its end, or b could not finish.
  QCoro::waitFor(b);
  QCoro::waitFor(a);
  // A has one activate and four steps for each of two images (write, check, paste, settle), so 1 +
  // 2 * 4 = 9. B has 1 + 4 = 5. The assertion also stops the test before the loop relies on the
  // boundary at index 9.
  ASSERT_EQ(log.size(), 9 + 5);
  // All of A's steps come before any of B's.
  for (int i = 0; i < log.size(); ++i)
    EXPECT_TRUE(log[i].startsWith(i < 9 ? "A " : "B ")) << log.join(", ").toStdString();
}

TEST(DirectSendTest, RegionLabel) {
  struct Case {
    QString label;
    std::optional<QString> app;
    QString expected;
  };
  // A label wins over the application name. Without one, the name is used unless it is absent,
  // empty or the word "Unknown", and those three cases all shrink to plain "region".
  const Case cases[] = {
      {"Login", "Safari", "Login"},
      {"", QString("Safari"), "region in Safari"},
      {"", QString("Unknown"), "region"},
      {"", QString(""), "region"},
      {"", std::nullopt, "region"},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectSend::regionLabel(c.label, c.app), c.expected);
}

TEST(DirectSendTest, ResendMetadataText) {
  // Labels and application names are paired by index: entry 1 has no label and its application is
  // "Unknown", so it becomes "region". File names are joined to the session directory with a
  // slash.
  const QString text = DirectSend::resendMetadataText(
      {"Login", ""}, {QString("Safari"), QString("Unknown")}, "~/.glimmerpad/sessions/s1",
      {"display-annotated.png"}, kClaude);
  EXPECT_EQ(text,
            "[Glimmerpad] 2 region(s) sent as images → Claude\n"
            "Attached images, in order:\n"
            "  [0] Login\n"
            "  [1] region\n"
            "Full screenshot (not attached): {~/.glimmerpad/sessions/s1/display-annotated.png}\n"
            "Manifest: {~/.glimmerpad/sessions/s1/SESSION.md}\n");

  // Fewer application names than labels; a label that looks like a placeholder stays as it is.
  EXPECT_EQ(DirectSend::resendMetadataText({"%1", ""}, {}, "/s", {}, kSlack),
            "[Glimmerpad] 2 region(s) sent as images → Slack\n"
            "Attached images, in order:\n"
            "  [0] %1\n"
            "  [1] region\n"
            "Manifest: {/s/SESSION.md}\n");
}

// --- the platform driver over the fakes ---

class PlatformPasteDriverTest : public ::testing::Test {
 protected:
  // The driver member is built with the fixture, before SetUp runs, so it has to look up the
  // platform objects when it is used, not when it is constructed. Slack is registered under its
  // Linux id and is still found by the identifier in kSlack. Claude is left out on purpose, for
  // the test of a target that is not running.
  void SetUp() override {
    desktop = FakeDesktop::install();
    clipboard = FakeClipboard::install();
    keys = FakeKeySynthesizer::install();
    desktop->addApplication({kSlackPid, QString("Slack"), true, "slack"});
    desktop->addApplication({kTerminalPid, QString("XTerm"), true, "xterm"});
  }
  static QImage png(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, hence the fill. Tests tell images apart by size,
    // which the fake clipboard logs, such as "image 3x2".
    image.fill(Qt::red);
    return image;
  }

  static constexpr int32_t kSlackPid = 41, kTerminalPid = 42;
  std::shared_ptr<FakeDesktop> desktop;
  std::shared_ptr<FakeClipboard> clipboard;
  std::shared_ptr<FakeKeySynthesizer> keys;
  std::shared_ptr<PlatformPasteDriver> driver = std::make_shared<PlatformPasteDriver>(0.01, 0.01);
};

TEST_F(PlatformPasteDriverTest, SendsImagesAndTextWithCtrlVToTheFocusedTarget) {
  keys->setFocusOwnerPid(kSlackPid);
  SendOutcome outcome = runSend({png({3, 2}), png({5, 4})}, QString("meta"), kSlack, driver);

  EXPECT_EQ(outcome, (SendOutcome{true, 2, 2}));
  EXPECT_EQ(desktop->log(), QStringList{"activate 41"});
  // The clipboard is cleared before each new content, so two images and a text give three pairs of
  // entries.
  EXPECT_EQ(clipboard->log(),
            QStringList({"clear", "image 3x2", "clear", "image 5x4", "clear", "text meta"}));
  const QStringList chord{"down Control_L", "down v", "up v", "up Control_L"};
  // Three pastes, one chord each: Ctrl goes down before v and comes up after it, which makes the
  // receiver see Ctrl+V and not a typed letter.
  EXPECT_EQ(keys->log(), chord + chord + chord);
  // The receiver reads the clipboard after the send: the last paste stays there.
  EXPECT_EQ(clipboard->text(), QString("meta"));
}

TEST_F(PlatformPasteDriverTest, HeldModifiersAreReleasedForThePasteAndPressedAgain) {
  keys->setFocusOwnerPid(kSlackPid);
  // Keys the person is still holding would turn the paste into another shortcut, here
  // Ctrl+Shift+Super+V. They are let go before the chord and pressed again afterwards in the same
  // order, so the keyboard state matches the fingers again.
  keys->setHeldModifierKeys({FakeKeySynthesizer::kShiftL, FakeKeySynthesizer::kSuperL});
  ASSERT_TRUE(QCoro::waitFor(driver->activate(kSlack.bundleID)));
  driver->paste();
  EXPECT_EQ(keys->log(), QStringList({"up Shift_L", "up Super_L", "down Control_L", "down v",
                                      "up v", "up Control_L", "down Shift_L", "down Super_L"}));
}

TEST_F(PlatformPasteDriverTest, NothingIsTypedWhenAnotherApplicationHasTheFocus) {
  keys->setFocusOwnerPid(kTerminalPid);
  // The focus never reaches the target: the activation waits its bound, the paste is refused.
  SendOutcome outcome = runSend({png({3, 2})}, QString("meta"), kSlack, driver);
  EXPECT_EQ(outcome, (SendOutcome{false, 0, 1}));
  // Not even a modifier key is sent, and the metadata after the image is not tried either.
  EXPECT_TRUE(keys->log().isEmpty());
}

TEST_F(PlatformPasteDriverTest, FocusMovingAwayMidSendStopsBeforeTheNextPaste) {
  keys->setFocusOwnerPid(kSlackPid);
  // A terminal takes the focus right after the first Ctrl+V.
  keys->setOnKey([&](uint32_t code, bool press) {
    // Ctrl going up is the last event of the chord, so the first paste is complete when the focus
    // moves. The second focus check then fails, which leaves a single "down v".
    if (code == FakeKeySynthesizer::kControlL && !press) keys->setFocusOwnerPid(kTerminalPid);
  });
  SendOutcome outcome = runSend({png({3, 2}), png({3, 2})}, QString("meta"), kSlack, driver);
  EXPECT_EQ(outcome, (SendOutcome{false, 0, 2}));
  EXPECT_EQ(keys->log().count("down v"), 1);
}

TEST_F(PlatformPasteDriverTest, NoFocusOwnerCountsAsElsewhere) {
  // An unknown focus owner must not pass for the target, either before an activation or after one.
  keys->setFocusOwnerPid(std::nullopt);
  EXPECT_FALSE(driver->targetHasFocus());  // nothing activated yet
  QCoro::waitFor(driver->activate(kSlack.bundleID));
  EXPECT_FALSE(driver->targetHasFocus());
}

TEST_F(PlatformPasteDriverTest, TargetNotRunningIsNotActivated) {
  SendOutcome outcome = runSend({png({3, 2})}, std::nullopt, kClaude, driver);
  EXPECT_EQ(outcome, (SendOutcome{false, 0, 1}));
  // The running check comes before all side effects: no window is raised, and the person's
  // clipboard keeps its content.
  EXPECT_TRUE(desktop->log().isEmpty());
  EXPECT_TRUE(clipboard->log().isEmpty());
  EXPECT_TRUE(keys->log().isEmpty());
}

TEST_F(PlatformPasteDriverTest, ANullImageLeavesTheClipboardEmptyAndStillPastes) {
  keys->setFocusOwnerPid(kSlackPid);
  SendOutcome outcome = runSend({QImage()}, std::nullopt, kSlack, driver);
  EXPECT_EQ(outcome, (SendOutcome{true, 1, 1}));
  // The clear is logged but no image follows it. The paste goes ahead and the image counts as
  // sent, giving {true, 1, 1}.
  EXPECT_EQ(clipboard->log(), QStringList{"clear"});
  EXPECT_EQ(keys->log().count("down v"), 1);
}

TEST_F(PlatformPasteDriverTest, KeyboardWithoutVKeySkipsThePaste) {
  keys->setFocusOwnerPid(kSlackPid);
  // Takes V off the fake keyboard while Ctrl stays. The empty key log below shows that both keys
  // are looked up before either is pressed; otherwise Ctrl could be left held down.
  keys->removeKeysym(0x0076);
  LogCapture log;
  QCoro::waitFor(driver->activate(kSlack.bundleID));
  driver->paste();
  EXPECT_TRUE(keys->log().isEmpty());
  EXPECT_TRUE(log.contains("glimmerpad: cannot paste: the keyboard has no Ctrl or V key"));
}

}  // namespace
