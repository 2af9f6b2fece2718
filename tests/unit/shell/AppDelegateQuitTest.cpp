// The application delegate's quit (during the start-up, within its bound, part by part) and its
// first use after a start in the background.
#include <gtest/gtest.h>

#include "AppDelegateFixture.h"

namespace vm {
namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;

// A termination signal may come while the MCP host reads its token from the keyring (an event
// loop of its own runs meanwhile) or before the start-up has run: the quit that it runs is the
// last word, and the start-up neither leaves a host listening nor writes the endpoint record.
TEST_F(AppDelegateTest, AQuitDuringTheStartUpEndsItThere) {
  struct Case {
    const char* name;
    bool beforeStartUp;
    QStringList afterQuit;  // the journal from the quit's first step on
  };
  const Case cases[] = {
      {"while the host starts", false,
       {"recording: stopForQuit", "camera: stop", "mcp: removeEndpoint", "app: terminate", "mcp: stop"}},
      {"before the start-up ran", true,
       {"recording: stopForQuit", "camera: stop", "mcp: removeEndpoint", "app: terminate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    terminated = 0;
    makeDelegate();
    started = !c.beforeStartUp;
    if (c.beforeStartUp) delegate->quit();
    else fakes.mcpHost->duringStart = [this] { delegate->quit(); };
    delegate->applicationDidFinishLaunching();
    fakes.mcpHost->duringStart = nullptr;
    const QStringList entries = journal.without("cleanup:");
    const qsizetype quitAt = entries.indexOf("recording: stopForQuit");
    ASSERT_GE(quitAt, 0) << entries.join('\n').toStdString();
    EXPECT_EQ(entries.mid(quitAt), c.afterQuit) << entries.join('\n').toStdString();
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(delegate->hasMcpHost());
    EXPECT_EQ(entries.contains("storage: ensureDirectories"), !c.beforeStartUp);
    if (!c.beforeStartUp) {
      ASSERT_TRUE(waitUntil([&] { return journal.contains("cleanup: cleanupExpired"); }));
    }
    delegate.reset();
  }
  started = false;
}

// Start-up recovery runs in the background, and a long one (a large sessions folder) does not
// hold the quit: the run's end waits for it only for what is left of the quit's bound, after
// which the process ends without tearing down what the recovery uses.
TEST_F(AppDelegateTest, ALongStartUpRecoveryIsWaitedForOnlyWithinTheQuitsBound) {
  std::mutex mutex;
  std::condition_variable released;
  bool go = false, recovering = false;
  services.recoverSessions = [&] {
    std::unique_lock lock(mutex);
    recovering = true;
    released.wait(lock, [&] { return go; });
  };
  makeDelegate(true, std::chrono::milliseconds(200));
  started = true;
  delegate->applicationDidFinishLaunching();
  ASSERT_TRUE(waitUntil([&] {
    const std::lock_guard lock(mutex);
    return recovering;
  }));
  delegate->quit();
  ASSERT_TRUE(waitUntil([&] { return terminated == 1; })) << "the quit does not wait for the recovery";
  EXPECT_FALSE(delegate->waitForBackgroundWork()) << "the recovery is still under way at the bound";
  {
    const std::lock_guard lock(mutex);
    go = true;
  }
  released.notify_all();
  EXPECT_TRUE(waitUntil([&] { return delegate->waitForBackgroundWork(); }));
  EXPECT_TRUE(journal.contains("cleanup: cleanupExpired")) << "the clean-up ran after the recovery";
}

TEST_F(AppDelegateTest, QuitStopsEveryPartInOrderThenEnds) {
  startUp();
  // The start-up clean-up journals from its worker: let it land before the quit's entries.
  ASSERT_TRUE(waitUntil([&] { return journal.contains("cleanup: cleanupExpired"); }));
  fakes.markers->setCount(0);
  const qsizetype before = journal.entries().size();
  menuAction("Quit Glimmerpad")->trigger();
  ASSERT_TRUE(waitUntil([&] { return terminated == 1; }));
  EXPECT_EQ(journal.entries().mid(before), (QStringList{"recording: stopForQuit", "camera: stop", "mcp: stop",
                                                        "mcp: removeEndpoint", "app: terminate"}));
  EXPECT_FALSE(delegate->workStillRunning());
  delegate->quit();
  EXPECT_EQ(terminated, 1) << "a second quit does nothing more";
  hotkeys->tap(Qt::Key_R, kSuperCtrl);
  EXPECT_FALSE(journal.contains("recording: toggleRecording")) << "no recording starts once quitting";
}

// The quit waits for the recording's stop and for the tool calls under way (which may still need
// the main thread), each within the quit's bound; past it the application ends all the same and
// says what it left running.
TEST_F(AppDelegateTest, QuitWaitsForTheRecordingAndToolCallsWithinItsBound) {
  struct Case {
    const char* name;
    bool recording;
    bool toolCalls;
    bool endsInTime;
    QString line;  // logged when the bound passed
  };
  const Case cases[] = {
      {"recording stops", true, false, true, ""},
      {"tool calls end", false, true, true, ""},
      {"both end", true, true, true, ""},
      {"recording never stops", true, false, false,
       "log: glimmerpad: recording did not finish stopping in time; quitting"},
      {"tool call never ends", false, true, false, "log: glimmerpad: work under way did not end in time; quitting"},
  };
  // Work that ends does so well inside a bound no loaded machine reaches; work that never ends
  // meets a short bound, which a timer never ends early.
  const auto longBound = std::chrono::minutes(10);
  const auto shortBound = std::chrono::milliseconds(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminated = 0;
    fakes.recording->set(c.recording, c.recording ? "Editor" : "");
    fakes.mcpHost->callsRunning = c.toolCalls;
    makeDelegate(true, c.endsInTime ? std::chrono::milliseconds(longBound) : shortBound);
    QElapsedTimer clock;
    clock.start();
    delegate->quit();
    EXPECT_EQ(journal.entries().filter("recording: stopForQuit").size(), 1);
    journal.clear();
    if (c.endsInTime) {
      // Still waiting a while later: the event loop runs meanwhile.
      waitUntil([&] { return terminated > 0; }, std::chrono::milliseconds(100));
      EXPECT_EQ(terminated, 0);
      EXPECT_TRUE(delegate->workStillRunning());
      fakes.mcpHost->callsRunning = false;
      fakes.recording->finishStop();
      ASSERT_TRUE(waitUntil([&] { return terminated == 1; }, std::chrono::seconds(60)));
      EXPECT_FALSE(delegate->workStillRunning());
    } else {
      ASSERT_TRUE(waitUntil([&] { return terminated == 1; }, std::chrono::seconds(60)));
      EXPECT_GE(clock.elapsed(), shortBound.count()) << "quit did not wait for its bound";
      EXPECT_TRUE(delegate->workStillRunning());
      fakes.mcpHost->callsRunning = false;
      fakes.recording->finishStop();  // a late finish ends nothing twice
    }
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(journal.contains(c.line), !c.line.isEmpty()) << journal.entries().join('\n').toStdString();
    EXPECT_TRUE(journal.entries().filter("in time").size() == (c.line.isEmpty() ? 0 : 1));
    delegate.reset();
    journal.clear();
  }
}

TEST_F(AppDelegateTest, RecordingThatStopsAtOnceStillLetsTheOtherPartsStopFirst) {
  startUp();
  fakes.recording->set(true, "Editor");
  struct ImmediateStop : FakeRecording {
    using FakeRecording::FakeRecording;
    void stopForQuit(std::function<void()> done) override {
      journal.add("recording: stopForQuit");
      done();
    }
  };
  services.recording = std::make_shared<ImmediateStop>(journal);
  const qsizetype before = journal.entries().size();
  delegate->quit();
  EXPECT_EQ(journal.entries().mid(before),
            (QStringList{"recording: stopForQuit", "camera: stop", "mcp: stop",
                         "mcp: removeEndpoint", "app: terminate"}));
}

// After a background first start, the person's first hotkey does what it says; when that
// covers the screens (annotate, present, the recording's picker) the wizard waits until it has
// ended, so the two are never on the screen together, and then opens once.
TEST_F(AppDelegateTest, TheFirstHotkeyOfABackgroundStartComesBeforeTheWizard) {
  const struct {
    const char* name;
    Qt::Key key;
    QString action;
    std::function<bool()> open;
    std::function<void()> leave;  // the person ends the mode without the hotkey (Escape, a submit)
  } cases[] = {
      {"annotate", Qt::Key_P, "overlay: toggleOverlay", [&] { return fakes.overlay->open; },
       [&] { fakes.overlay->open = false; }},
      {"present and draw", Qt::Key_D, "presentDraw: toggle", [&] { return fakes.presentDraw->open; },
       [&] { fakes.presentDraw->open = false; }},
      {"the recording's picker", Qt::Key_R, "recording: toggleRecording", [&] { return fakes.recording->starting; },
       [&] { fakes.recording->starting = false; }},
  };
  for (const auto& c : cases) {
    for (const bool byHotkeyAgain : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byHotkeyAgain ? ", closed by its hotkey" : ", left by itself"));
      journal.clear();
      background = true;
      startUp();
      bool bothShown = false;
      fakes.onboarding->shown = [&] { bothShown = bothShown || c.open(); };
      hotkeys->tap(c.key, kSuperCtrl);
      ASSERT_TRUE(journal.contains(c.action));
      ASSERT_TRUE(c.open());
      QCoreApplication::processEvents();
      EXPECT_FALSE(journal.contains("onboarding: show")) << "not over the mode the person asked for";
      if (byHotkeyAgain) {
        hotkeys->tap(c.key, kSuperCtrl);
      } else {
        c.leave();
      }
      EXPECT_TRUE(waitUntil([&] { return journal.entries().count("onboarding: show") == 1; }))
          << "the wizard opens once the mode has ended";
      EXPECT_FALSE(bothShown);
      hotkeys->tap(Qt::Key_H, kSuperCtrl);
      QCoreApplication::processEvents();
      EXPECT_EQ(journal.entries().count("onboarding: show"), 1) << "opened once";
      fakes.onboarding->shown = nullptr;
      fakes.overlay->open = fakes.presentDraw->open = fakes.recording->starting = false;
      delegate.reset();
    }
  }
}

// Started in the background on a first launch, the app opens no wizard over the person's work:
// it waits until the person first uses Glimmerpad (a hotkey, a status menu entry), then opens once.
TEST_F(AppDelegateTest, ABackgroundFirstStartLeavesTheWizardForThePersonsFirstUse) {
  for (const bool byHotkey : {true, false}) {
    SCOPED_TRACE(byHotkey ? "a hotkey" : "a menu entry");
    journal.clear();
    background = true;
    startUp();
    EXPECT_FALSE(journal.contains("onboarding: show"));
    EXPECT_TRUE(journal.contains("log: glimmerpad: first launch in the background — the onboarding wizard opens "
                                 "when Glimmerpad is first used"));
    auto use = [&] {
      if (byHotkey) hotkeys->tap(Qt::Key_H, kSuperCtrl);
      else menuAction("Settings...")->trigger();
    };
    use();
    EXPECT_TRUE(waitUntil([&] { return journal.entries().count("onboarding: show") == 1; }));
    use();
    QCoreApplication::processEvents();
    EXPECT_EQ(journal.entries().count("onboarding: show"), 1) << "opened once";
    delegate.reset();
  }
}

}  // namespace
}  // namespace vm
