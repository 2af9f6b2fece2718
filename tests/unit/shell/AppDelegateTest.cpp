// The application delegate: its start-up steps, the endpoint record, the clean-up, hotkeys and
// the status menu, the device lists.
#include <gtest/gtest.h>

#include "AppDelegateFixture.h"

namespace vm {
namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;

// The journal takes the calls of the fixture's fakes and the log lines in one list, so comparing
// the whole list checks order and completeness at once: a new step or a new log line fails here
// until it is added. Entries starting with "cleanup:" are left out because that work runs on a
// background thread and may land between two of the other steps.
TEST_F(AppDelegateTest, StartUpRunsItsStepsInOrder) {
  startUp();
  EXPECT_EQ(journal.without("cleanup:"),
            (QStringList{
                "storage: ensureDirectories",
                "log: glimmerpad: no system tray found; the hotkeys still work and the pin "
                "appears when a tray starts",
                "hotkey: " + QKeySequence(kSuperCtrl | Qt::Key_P).toString(),
                "hotkey: " + QKeySequence(kSuperCtrl | Qt::Key_R).toString(),
                "hotkey: " + QKeySequence(kSuperCtrl | Qt::Key_H).toString(),
                "hotkey: " + QKeySequence(kSuperCtrl | Qt::Key_D).toString(),
                "hotkey: " + QKeySequence(kSuperCtrl | Qt::Key_A).toString(),
                "mcp: start 47600 50",
                "mcp: writeEndpoint",
                "log: glimmerpad: MCP HTTP host on http://127.0.0.1:47600/mcp",
                "sendTargets: startTracking",
                "markers: restoreImageMode",
                "log: glimmerpad: first launch — showing onboarding wizard",
                "onboarding: show",
                "log: glimmerpad: running. Super+Ctrl+P to annotate, Super+Ctrl+R to record.",
            }));
  // The clean-up is awaited apart from the list above, since start-up returns without waiting for
  // it. The timer checked next repeats it every 24 hours for as long as the application runs.
  EXPECT_TRUE(waitUntil([&] { return journal.contains("cleanup: cleanupExpired"); }));
  ASSERT_TRUE(delegate->cleanupTimer());
  EXPECT_TRUE(delegate->cleanupTimer()->isActive());
  EXPECT_FALSE(delegate->cleanupTimer()->isSingleShot());
  EXPECT_EQ(delegate->cleanupTimer()->intervalAsDuration(), std::chrono::hours(24));
}

// What an interrupted run left is completed off the main thread, before the expiry clean-up
// looks at the sessions folder.
TEST_F(AppDelegateTest, InterruptedSessionsAreRecoveredBeforeTheCleanUp) {
  // Replaced before start-up, which hands the work to the background thread. The entry carries the
  // "cleanup: " prefix so that the filter below keeps it together with the expiry clean-up, in the
  // order they ran.
  services.recoverSessions = [this] { journal.add("cleanup: recoverSessions"); };
  startUp();
  ASSERT_TRUE(waitUntil([&] { return journal.contains("cleanup: cleanupExpired"); }));
  const QStringList work = journal.entries().filter("cleanup: ");
  ASSERT_GE(work.size(), 2);
  EXPECT_EQ(work[0], "cleanup: recoverSessions");
  EXPECT_EQ(work[1], "cleanup: cleanupExpired");
}

// The recovery runs on the app's own background thread, named as `top -H` shows it and lowered
// below the threads someone waits for (Qt's "low priority" leaves a Linux thread at nice 0).
TEST_F(AppDelegateTest, RecoveryRunsOnANamedThreadAtLowPriority) {
  // Set last by the worker and polled by the test: once it reads true, the plain variables name
  // and nice written before it are visible to this thread too, without a lock.
  std::atomic<bool> ran = false;
  std::string name;
  int nice = 0;
  services.recoverSessions = [&] {
    // Linux limits a thread name to 15 characters and the closing null, so 16 bytes hold any name
    // whole.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    errno = 0;
    // Linux keeps the nice value per thread, so the thread id asks for this worker alone and not
    // for the main thread. A higher number means a lower priority, which is why the check below is
    // "at least 10".
    nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    ran = true;
  };
  startUp();
  ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
  EXPECT_EQ(name, "app-cleanup");
  EXPECT_GE(nice, 10);
}

TEST_F(AppDelegateTest, StepsOfPartsNotBuiltInAreSkipped) {
  // With the wizard already done, the last two log lines are fixed, and the check on the end of
  // the list can name them exactly.
  storage.setHasOnboarded(true);
  startUp(/*withServices=*/false);
  QStringList entries = journal.without("cleanup:");
  EXPECT_EQ(entries.first(), "storage: ensureDirectories");
  EXPECT_EQ(entries.filter("hotkey: ").size(), 5) << "the hotkeys are registered all the same";
  EXPECT_TRUE(entries.filter("mcp: ").isEmpty());
  EXPECT_EQ(entries.mid(entries.size() - 2),
            (QStringList{"log: glimmerpad: hasOnboarded=true — skipping wizard",
                         "log: glimmerpad: running. Super+Ctrl+P to annotate, Super+Ctrl+R to "
                         "record."}));
  EXPECT_FALSE(delegate->hasMcpHost());
}

TEST_F(AppDelegateTest, LaterLaunchSkipsTheWizard) {
  // The stored flag is read during start-up, so it has to be set first. Without it the same
  // start-up journals the first-launch line and shows the wizard, as the ordered list in the first
  // test shows.
  storage.setHasOnboarded(true);
  startUp();
  EXPECT_TRUE(journal.contains("log: glimmerpad: hasOnboarded=true — skipping wizard"));
  EXPECT_FALSE(journal.contains("onboarding: show"));
  EXPECT_FALSE(journal.contains("log: glimmerpad: first launch — showing onboarding wizard"));
}

TEST_F(AppDelegateTest, EndpointRecordNamesTheBoundPort) {
  // Start-up still asks for 47600, but the fake reports this port as bound. The URL, the port
  // field and the log line must all follow the bound port, or a client reading the record would
  // call the wrong one.
  fakes.mcpHost->boundPort = 47601;  // 47600 taken
  // A second of slack on both sides of the start time: a time written in whole seconds drops its
  // fraction, so 10:00:05.900 would read back as 10:00:05 and seem earlier than a moment taken
  // just before it.
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  startUp();
  ASSERT_TRUE(fakes.mcpHost->written);
  const McpEndpointRecord& r = *fakes.mcpHost->written;
  EXPECT_EQ(r.url, "http://127.0.0.1:47601/mcp");
  EXPECT_EQ(r.port, 47601);
  EXPECT_EQ(r.token, "t0ken");
  EXPECT_EQ(r.pid, int32_t(::getpid()));
  EXPECT_EQ(r.version, GLIMMERPAD_VERSION);
  // The closing Z marks the time as UTC; without it, parsing would take the text as local time and
  // the comparisons below would shift by the zone's offset.
  ASSERT_TRUE(r.startedAt.endsWith('Z')) << r.startedAt.toStdString();
  QDateTime startedAt = QDateTime::fromString(r.startedAt, Qt::ISODate);
  EXPECT_TRUE(startedAt.isValid());
  EXPECT_GE(startedAt, before);
  EXPECT_LE(startedAt, QDateTime::currentDateTimeUtc().addSecs(1));
  EXPECT_TRUE(journal.contains("log: glimmerpad: MCP HTTP host on http://127.0.0.1:47601/mcp"));
}

TEST_F(AppDelegateTest, NoFreePortMeansNoHostNoRecordButQuitStillRemovesTheRecord) {
  // An empty port stands for a failed bind. Start-up must carry on to its final "running" line, as
  // the hotkeys and the menu do not depend on the host.
  fakes.mcpHost->boundPort = std::nullopt;
  startUp();
  EXPECT_TRUE(journal.contains("log: glimmerpad: could not bind MCP HTTP host (no free port)"));
  EXPECT_FALSE(fakes.mcpHost->written);
  EXPECT_FALSE(delegate->hasMcpHost());
  EXPECT_TRUE(journal.contains("log: glimmerpad: running. Super+Ctrl+P to annotate, "
                               "Super+Ctrl+R to record."));

  // With no host there is nothing to stop, yet the record is removed all the same. Termination is
  // only counted by the fixture, so the test process lives on to check it.
  delegate->quit();
  EXPECT_FALSE(journal.contains("mcp: stop"));
  EXPECT_TRUE(journal.contains("mcp: removeEndpoint"));
  EXPECT_EQ(terminated, 1);
}

TEST_F(AppDelegateTest, CleanupLogsOnlyWhenSomethingWasDeleted) {
  struct Case {
    int64_t deleted;
    std::optional<QString> line;
  };
  const std::vector<Case> cases = {
      {0, std::nullopt},
      {1, "log: glimmerpad: cleaned up 1 expired item(s)"},
      {3, "log: glimmerpad: cleaned up 3 expired item(s)"},
  };
  // Each case is a full start-up with its own count of deleted items. A line that must not appear
  // cannot be awaited, so the case of 0 spends its whole 200 ms watching for one, while the others
  // go on as soon as their line arrives and give up after 5 seconds.
  for (const Case& c : cases) {
    storage.expiredItems = c.deleted;
    startUp();
    ASSERT_TRUE(waitUntil([&] { return journal.contains("cleanup: cleanupExpired"); }));
    // The line is logged after the count comes back: wait for the worker to be idle.
    waitUntil([&] { return journal.entries().filter("cleaned up").size() > 0; },
              std::chrono::milliseconds(c.line ? 5000 : 200));
    QStringList lines = journal.entries().filter("cleaned up");
    if (c.line) {
      // Comparing with a list of one also fails when the line is logged twice.
      EXPECT_EQ(lines, QStringList{*c.line}) << c.deleted;
    } else {
      EXPECT_TRUE(lines.isEmpty()) << c.deleted;
    }
    // The delegate goes before the journal is cleared, so that entries added up to the end of its
    // teardown do not count for the next case.
    delegate.reset();
    journal.clear();
  }
}

TEST_F(AppDelegateTest, HotkeysAndMenuItemsRunTheSameActions) {
  startUp();
  struct Case {
    Qt::Key key;
    QString menuTitle;  // empty: the hotkey has no menu item
    QString effect;
  };
  const std::vector<Case> cases = {
      {Qt::Key_P, "Annotate Screen (Super+Ctrl+P)", "overlay: toggleOverlay"},
      {Qt::Key_R, "Record Screen (Super+Ctrl+R)", "recording: toggleRecording"},
      {Qt::Key_H, "Screenshot History (Super+Ctrl+H)", "history: toggle"},
      {Qt::Key_D, "Present / Draw (Super+Ctrl+D)", "presentDraw: toggle"},
      {Qt::Key_A, "", "presentDraw: toggleModeIfActive"},
  };
  // The count of each effect goes 0 after the press, 1 after the release and 2 after the menu
  // item. Whole entries are counted, so "presentDraw: toggleModeIfActive" does not add to
  // "presentDraw: toggle", and the journal need not be cleared between cases.
  for (const Case& c : cases) {
    hotkeys->press(c.key, kSuperCtrl);
    EXPECT_EQ(journal.entries().count(c.effect), 0) << "acts on release, not on press";
    hotkeys->release(c.key);
    EXPECT_EQ(journal.entries().count(c.effect), 1) << c.effect.toStdString();
    // The hotkey on A ends here with a count of 1, since there is no menu item to bring it to 2.
    if (c.menuTitle.isEmpty()) continue;
    QAction* action = menuAction(c.menuTitle);
    ASSERT_TRUE(action) << c.menuTitle.toStdString();
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    // A menu item's effect is awaited, where the hotkey's was checked at once: the action may run
    // only after the trigger has returned.
    EXPECT_TRUE(waitUntil([&] { return journal.entries().count(c.effect) == 2; }))
        << c.menuTitle.toStdString();
  }
  struct MenuCase {
    QString title;
    QString effect;
  };
  for (const MenuCase& c : std::vector<MenuCase>{{"Settings...", "settings: show"},
                                                  {"Replay Setup\u2026", "onboarding: show"}}) {
    menuAction(c.title)->trigger();
    EXPECT_TRUE(waitUntil([&] { return journal.contains(c.effect); })) << c.title.toStdString();
  }
}

TEST_F(AppDelegateTest, CombinationHeldByAnotherProgramIsLoggedAndTheRestStillWork) {
  // Taken before start-up, because that is when the combinations are registered.
  hotkeys->takeByOtherApplication(Qt::Key_H, kSuperCtrl);
  startUp();
  EXPECT_TRUE(journal.contains(
      "log: glimmerpad: hotkey toggleHistory (Super+Ctrl+H) is not available: taken by another application"))
      << journal.entries().join('\n').toStdString();
  // Registration goes P, R, H, D, A. P comes before the refused H and D after it, so the two
  // together show that a refusal neither undoes earlier registrations nor stops later ones.
  hotkeys->tap(Qt::Key_P, kSuperCtrl);
  hotkeys->tap(Qt::Key_D, kSuperCtrl);
  EXPECT_TRUE(journal.contains("overlay: toggleOverlay"));
  EXPECT_TRUE(journal.contains("presentDraw: toggle"));
}

// Started from autostart nobody reads the log: the person is told once, on screen and on the icon.
TEST_F(AppDelegateTest, CombinationsHeldByAnotherProgramAreToldOnceAndOnTheIcon) {
  struct Case {
    const char* name;
    std::vector<Qt::Key> taken;
    QStringList notices;
    QString toolTip;
  };
  const Case cases[] = {
      {"all free", {}, {}, ""},
      {"two taken",
       {Qt::Key_P, Qt::Key_H},
       {"notice: Hotkeys in use by another application | Super+Ctrl+P, Super+Ctrl+H · choose others in Settings"},
       "Glimmerpad · in use by another application: Super+Ctrl+P, Super+Ctrl+H"},
  };
  for (const Case& c : cases) {
    // Each case gets fresh hotkeys, so that none stays taken from the case before. The shortcuts
    // are built on them and must be made anew after them, and both must be in place before
    // start-up registers anything.
    hotkeys = std::make_shared<JournalHotkeys>(journal);
    shortcuts = std::make_unique<KeyboardShortcuts>(vm::Preferences::shared(), hotkeys);
    for (Qt::Key key : c.taken) hotkeys->takeByOtherApplication(key, kSuperCtrl);
    startUp();
    // The anchor keeps to entries that begin with "notice: ", so a log line containing the word is
    // not counted. Taken combinations are listed in registration order: P, then H.
    EXPECT_EQ(journal.entries().filter(QRegularExpression("^notice: ")), c.notices) << c.name;
    EXPECT_EQ(delegate->statusItem()->trayIcon()->toolTip(), c.toolTip) << c.name;
    // In the second case the icon starts with P and H. Moving the annotate overlay to Alt+Shift+9
    // leaves H alone, and freeing H empties the tooltip after the next registration. The count of
    // notices stays at 1 throughout.
    if (!c.taken.empty()) {
      // The person records a free combination for the annotate overlay: the icon follows, and no
      // second notice appears.
      ASSERT_TRUE(shortcuts->setShortcut(HotkeyNames::toggleOverlay(),
                                         KeyboardShortcut(Qt::Key_9, Qt::AltModifier | Qt::ShiftModifier)));
      EXPECT_EQ(delegate->statusItem()->trayIcon()->toolTip(),
                "Glimmerpad · in use by another application: Super+Ctrl+H");
      // The other program lets Super+Ctrl+H go; the next registration (after recording in
      // Settings, here cancelled) takes it, and the icon says nothing more.
      hotkeys->releaseByOtherApplication(Qt::Key_H, kSuperCtrl);
      shortcuts->setPaused(true);
      shortcuts->setPaused(false);
      EXPECT_EQ(delegate->statusItem()->trayIcon()->toolTip(), "");
      EXPECT_EQ(journal.entries().filter(QRegularExpression("^notice: ")).size(), 1);
    }
    // Waiting for the background clean-up keeps its entry out of the next case's journal.
    waitUntil([&] { return journal.contains("cleanup: cleanupExpired"); });
    delegate.reset();
    journal.clear();
  }
  started = false;  // each start-up's clean-up was awaited above
}

// The keys the tray menu shows beside Settings... and Quit work while the menu is open.
TEST_F(AppDelegateTest, TrayMenuKeyEquivalentsWorkWhileTheMenuIsOpen) {
  startUp();
  struct Case {
    const char* name;
    Qt::Key key;
    bool fromCameraSubmenu;
    QString effect;
  };
  // Quit has to stay last: the journal is cleared at the start of each case, and the check after
  // the loop reads what the final case left.
  const Case cases[] = {
      {"Ctrl+, opens Settings", Qt::Key_Comma, false, "settings: show"},
      {"Ctrl+, from the open Camera submenu", Qt::Key_Comma, true, "settings: show"},
      {"Ctrl+Q quits through the tray's own quit", Qt::Key_Q, false, "app: terminate"},
  };
  QMenu* menu = delegate->statusItem()->menu();
  // The journal is cleared per case: the start-up's clean-up must have finished first.
  ASSERT_TRUE(waitUntil([&] { return journal.contains("cleanup: cleanupExpired"); }));
  started = false;
  for (const Case& c : cases) {
    journal.clear();
    delegate->statusItem()->popUpMenu();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); })) << c.name;
    // The menu that gets the key. With the Camera submenu open, Qt gives the keyboard to the
    // innermost popup, so the key equivalents must work from there as well.
    QMenu* keyboard = menu;
    if (c.fromCameraSubmenu) {
      keyboard = menuAction("Camera")->menu();
      keyboard->popup(menu->geometry().topRight());
      ASSERT_TRUE(waitUntil([&] { return keyboard->isVisible(); })) << c.name;
    }
    QTest::keyClick(keyboard, c.key, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return journal.contains(c.effect); })) << c.name;
    // The key must close the whole chain of menus. When no submenu was opened, both variables name
    // the same menu and the second check adds nothing.
    EXPECT_FALSE(menu->isVisible()) << c.name;
    EXPECT_FALSE(keyboard->isVisible()) << c.name;
  }
  EXPECT_TRUE(journal.contains("mcp: removeEndpoint")) << "Ctrl+Q took the status menu's quit";
}

TEST_F(AppDelegateTest, MenuItemsOfMissingPartsAreDisabledAndDoNothing) {
  startUp(/*withServices=*/false);
  // Without the services these items stay in the menu but cannot be chosen, so the person still
  // sees what exists. Quit and Camera, checked after the loop, need none of the missing parts and
  // remain enabled.
  for (const char* title : {"Record Screen (Super+Ctrl+R)", "Annotate Screen (Super+Ctrl+P)",
                            "Present / Draw (Super+Ctrl+D)", "Screenshot History (Super+Ctrl+H)",
                            "Settings...", "Replay Setup\u2026"}) {
    QAction* action = menuAction(title);
    ASSERT_TRUE(action) << title;
    EXPECT_FALSE(action->isEnabled()) << title;
  }
  EXPECT_TRUE(menuAction("Quit Glimmerpad")->isEnabled());
  EXPECT_TRUE(menuAction("Camera")->isEnabled());
  hotkeys->tap(Qt::Key_P, kSuperCtrl);  // no overlay yet: nothing happens, nothing breaks
}

TEST_F(AppDelegateTest, MenuFollowsMarkerAndRecordingChangesWithoutBeingOpened) {
  startUp();
  // The lookup gives null for an absent title. Items are looked up afresh each time and not kept
  // in a variable, because a marker change rebuilds the menu and may replace its actions.
  EXPECT_FALSE(menuAction("Clear Markers"));
  fakes.markers->setCount(2);
  EXPECT_TRUE(menuAction("2 marker(s) active"));
  ASSERT_TRUE(menuAction("Clear Markers"));
  menuAction("Clear Markers")->trigger();
  EXPECT_TRUE(waitUntil([&] { return journal.contains("markers: clearAll"); }));
  EXPECT_FALSE(menuAction("Clear Markers"));

  // The name passed here becomes part of the item's title, which turns from "Record Screen" to
  // "Stop Recording Editor" and back. The icon's state is checked beside it, as both must follow
  // the same change.
  fakes.recording->set(true, "Editor");
  EXPECT_TRUE(delegate->statusItem()->showsRecording());
  EXPECT_TRUE(menuAction("Stop Recording Editor (Super+Ctrl+R)"));
  fakes.recording->set(false, "");
  EXPECT_FALSE(delegate->statusItem()->showsRecording());
  EXPECT_TRUE(menuAction("Record Screen (Super+Ctrl+R)"));
}

TEST_F(AppDelegateTest, DeviceChoicesAreStoredAndMarkedAtTheNextOpening) {
  devices->cameras = {{"Front Cam", "cam-front", CaptureDevice::Position::front},
                      {"USB Cam", "cam-usb", CaptureDevice::Position::unspecified}};
  devices->microphones = {{"Headset", "mic-1", CaptureDevice::Position::unspecified}};
  // Off at first, so that the later check proves that choosing a device is what switched the
  // microphone on.
  storage.setEnableMic(false);
  startUp();

  // The lists are read off the main thread: the menu shows them once the read has come back.
  ASSERT_TRUE(waitUntil([&] { return menuAction("USB Cam") && menuAction("Headset"); }));
  menuAction("USB Cam")->trigger();
  ASSERT_TRUE(waitUntil([&] { return storage.enableCamera(); }));
  EXPECT_EQ(storage.cameraDeviceId(), QString("cam-usb"));
  EXPECT_TRUE(menuAction("USB Cam")->isChecked());
  EXPECT_FALSE(menuAction("Front Cam")->isChecked());

  menuAction("Headset")->trigger();
  ASSERT_TRUE(waitUntil([&] { return storage.enableMic(); })) << "choosing a microphone turns it on";
  EXPECT_EQ(storage.micDeviceId(), QString("mic-1"));

  // "None" in the Camera submenu: camera off, device forgotten, only "None" marked.
  QMenu* cameraMenu = menuAction("Camera")->menu();
  // "None" is the submenu's first entry. Choosing it must clear the stored id as well as the
  // switch: the id becomes absent, not an empty text.
  cameraMenu->actions().first()->trigger();
  ASSERT_TRUE(waitUntil([&] { return !storage.enableCamera(); }));
  EXPECT_EQ(storage.cameraDeviceId(), std::nullopt);
  // Fetched again, because the choice can rebuild the menu and leave the earlier pointer stale.
  cameraMenu = menuAction("Camera")->menu();
  EXPECT_TRUE(cameraMenu->actions().first()->isChecked());
  EXPECT_FALSE(menuAction("USB Cam")->isChecked());
  EXPECT_FALSE(menuAction("Front Cam")->isChecked());
}

// Annotate mode's regions rebuild the menu at every change. Finding the devices opens every video
// node and connects to the sound server: it is done on a thread of its own, at start-up, when the
// menu is about to open and when a folder of device nodes changes, never for a region.
TEST_F(AppDelegateTest, DeviceListsAreReadOffTheMainThreadAndNotForRegionChanges) {
  struct Read {
    std::thread::id thread;
    std::string threadName;
  };
  // Notes the thread of every device read. The lists are read on a background thread while the
  // test adds cameras and inspects the reads, so after start-up both sides go through the mutex.
  struct CountingDevices : FakeCaptureDevices {
    std::vector<CaptureDevice> availableCameras() const override {
      // Called before the lock is taken here: it locks the same mutex itself, and a std::mutex
      // locked twice by one thread would hang.
      note();
      const std::lock_guard lock(mutex);
      return cameras;
    }
    std::vector<CaptureDevice> availableMicrophones() const override {
      note();
      const std::lock_guard lock(mutex);
      return microphones;
    }
    void note() const {
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      const std::lock_guard lock(mutex);
      reads.push_back({std::this_thread::get_id(), name});
    }
    // Gives a copy, so the test can count and loop over the reads without holding the lock against
    // the reader.
    std::vector<Read> readsSoFar() const {
      const std::lock_guard lock(mutex);
      return reads;
    }
    void plugInCamera(const CaptureDevice& camera) {
      const std::lock_guard lock(mutex);
      cameras.push_back(camera);
    }
    // Mutable because the overridden readers are const yet have to lock and record.
    mutable std::mutex mutex;
    mutable std::vector<Read> reads;
  };
  auto counting = std::make_shared<CountingDevices>();
  counting->cameras = {{"USB Cam", "cam-usb", CaptureDevice::Position::unspecified}};
  // The fixture's pointer and the local one share the object: start-up reads devices through the
  // first, and the test reaches the counting methods through the second.
  devices = counting;
  // An empty folder takes the place of the one holding the device nodes, so that creating a plain
  // file in it looks like a device being plugged in.
  QTemporaryDir nodes;
  deviceFolders = {nodes.path()};
  startUp();
  ASSERT_TRUE(waitUntil([&] { return menuAction("USB Cam"); })) << "the start-up read reaches the menu";
  EXPECT_EQ(counting->readsSoFar().size(), 2u) << "one read at start-up: cameras and microphones";

  // Regions added, labelled and removed: the menu follows, with the lists it has.
  for (int count : {1, 2, 3, 2, 0}) {
    // Going up, down and to 0 covers added and removed regions. At 0 the marker line must be gone,
    // while the camera stays listed from the lists already read, and the number of reads stays at
    // 2.
    fakes.markers->setCount(count);
    QCoreApplication::processEvents();
    EXPECT_EQ(bool(menuAction(QStringLiteral("%1 marker(s) active").arg(count))), count > 0);
    EXPECT_TRUE(menuAction("USB Cam"));
  }
  EXPECT_EQ(counting->readsSoFar().size(), 2u) << "no device read for a region";

  struct Case {
    const char* name;
    std::function<void()> trigger;
    CaptureDevice plugged;
  };
  // The first trigger emits the menu's signal directly, so nothing has to open on screen. The
  // second creates an empty file, which changes the watched folder.
  const Case cases[] = {
      {"the menu is about to open", [&] { emit delegate->statusItem()->menu()->aboutToShow(); },
       {"Front Cam", "cam-front", CaptureDevice::Position::front}},
      {"a device node appears", [&] { (void)QFile(nodes.filePath("video7")).open(QIODevice::WriteOnly); },
       {"Desk Cam", "/dev/video7", CaptureDevice::Position::unspecified}},
  };
  for (const Case& c : cases) {
    const size_t before = counting->readsSoFar().size();
    // Plugged in before the trigger, or the read could finish without the new camera and the wait
    // would run out.
    counting->plugInCamera(c.plugged);
    c.trigger();
    EXPECT_TRUE(waitUntil([&] { return menuAction(c.plugged.localizedName); })) << c.name;
    // One refresh is two reads, cameras and microphones. More are accepted, as one trigger may
    // lead to more than one refresh.
    EXPECT_GE(counting->readsSoFar().size(), before + 2) << c.name;
  }
  // Covers the reads of start-up, of the opening menu and of the changed folder alike, so a
  // main-thread read on any of these paths fails here.
  for (const Read& read : counting->readsSoFar()) {
    EXPECT_NE(read.thread, std::this_thread::get_id());
    EXPECT_EQ(read.threadName, "device-list");
  }
}

}  // namespace
}  // namespace vm
