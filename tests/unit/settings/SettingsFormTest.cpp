// The Settings form on fakes: what it reads, what each control stores, and the actions behind
// the buttons of the five tabs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include "SettingsFixture.h"
#include "settings/SupportContact.h"

namespace settings_test {
namespace {

using glimmerpad_test::waitUntil;
using glimmerpad_test::writeFile;
using nlohmann::json;

class SettingsFormTest : public SettingsFixture {};

}  // namespace
}  // namespace settings_test

namespace vm {
// Found by GoogleTest through the namespace of its argument, so it has to stand in vm and outside
// the unnamed namespace. Failed comparisons of apps then print name and id instead of raw bytes.
void PrintTo(const AddableApp& app, std::ostream* out) {
  *out << app.name.toStdString() << " " << app.bundleID.toStdString();
}
}  // namespace vm

namespace settings_test {
namespace {

TEST_F(SettingsFormTest, StoredValuesAreBroughtIntoRangeWhenTheFormIsBuilt) {
  struct Case {
    const char* key;
    std::optional<json> stored;
    // The getter the row checks, so that one loop can serve three different settings.
    int (vm::SettingsForm::*read)() const;
    int expected;
  };
  // A missing value, a value of the wrong type and 0 give the default; other numbers go to the
  // nearest limit. So a frame rate of 100 reads as 60, while the text "24" is not parsed and reads
  // as 30. Retention differs: -5 gives the default, and 365 is kept although the setter stops at
  // 90.
  const Case cases[] = {
      {"VideoFps", std::nullopt, &vm::SettingsForm::videoFps, 30},
      {"VideoFps", 0, &vm::SettingsForm::videoFps, 30},
      {"VideoFps", 1, &vm::SettingsForm::videoFps, 1},
      {"VideoFps", 100, &vm::SettingsForm::videoFps, 60},
      {"VideoFps", "24", &vm::SettingsForm::videoFps, 30},
      {"CameraDiameter", 0, &vm::SettingsForm::cameraDiameter, 120},
      {"CameraDiameter", 30, &vm::SettingsForm::cameraDiameter, 60},
      {"CameraDiameter", 500, &vm::SettingsForm::cameraDiameter, 240},
      {"CameraDiameter", 150, &vm::SettingsForm::cameraDiameter, 150},
      {"StorageRetentionDays", 0, &vm::SettingsForm::retentionDays, 30},
      {"StorageRetentionDays", -5, &vm::SettingsForm::retentionDays, 30},
      {"StorageRetentionDays", 365, &vm::SettingsForm::retentionDays, 365},
  };
  for (const Case& c : cases) {
    if (c.stored) {
      ASSERT_TRUE(prefs().setValue(c.key, *c.stored));
    } else {
      // Clears what an earlier row or test may have stored under this key.
      prefs().remove(c.key);
    }
    // A new form for each row, because the stored value is read while the form is built.
    EXPECT_EQ((makeForm().get()->*c.read)(), c.expected)
        << c.key << " stored as " << (c.stored ? c.stored->dump() : "nothing");
  }
}

TEST_F(SettingsFormTest, ControlsStoreClampedValuesAtOnce) {
  auto form = makeForm();
  EXPECT_TRUE(form->saveRawVideo());
  EXPECT_TRUE(form->showCursorInRecording());
  EXPECT_FALSE(form->enableCamera());
  EXPECT_EQ(form->cameraPosition(), "bottom-right");
  EXPECT_EQ(form->cameraBorderColor(), "none");

  // Unlike a stored 0, which reads as the default of 30, a 0 from the control goes to the lower
  // limit of 1.
  form->setVideoFps(0);
  EXPECT_EQ(prefs().intValue("VideoFps"), 1);
  form->setVideoFps(75);
  EXPECT_EQ(prefs().intValue("VideoFps"), 60);
  form->setCameraDiameter(20);
  EXPECT_EQ(prefs().intValue("CameraDiameter"), 60);
  form->setCameraDiameter(240);
  EXPECT_EQ(prefs().intValue("CameraDiameter"), 240);
  // The control's upper limit is 90, though a larger number that is already stored is still read
  // unchanged.
  form->setRetentionDays(365);
  EXPECT_EQ(prefs().intValue("StorageRetentionDays"), 90);
  form->setSaveRawVideo(false);
  EXPECT_EQ(prefs().boolValue("SaveRawVideo"), false);
  EXPECT_EQ(prefs().intValue("VideoFps"), 60) << "hiding the frame rate keeps its value";
  form->setShowCursorInRecording(false);
  EXPECT_EQ(prefs().boolValue("ShowCursorInRecording"), false);
  form->setCameraPosition("top-left");
  EXPECT_EQ(prefs().stringValue("CameraPosition"), "top-left");
  // Set to another colour first, so that the "none" found afterwards was written by the setter and
  // is not just the default.
  form->setCameraBorderColor("white");
  form->setCameraBorderColor("none");
  EXPECT_EQ(prefs().stringValue("CameraBorderColor"), "none");
  QStringList borders, positions;
  // Label and value are joined so that one comparison covers the texts, the stored words and their
  // order in the menu.
  for (const auto& choice : vm::SettingsForm::cameraBorders()) borders << choice.label + "=" + choice.value;
  for (const auto& choice : vm::SettingsForm::cameraPositions()) positions << choice.label + "=" + choice.value;
  EXPECT_EQ(borders, (QStringList{"None=none", "White=white", "Black=black", "Blue=blue", "Red=red",
                                  "Green=green", "Yellow=yellow"}));
  EXPECT_EQ(positions, (QStringList{"Bottom Right=bottom-right", "Bottom Left=bottom-left",
                                    "Top Right=top-right", "Top Left=top-left"}));
  // These format the number they are given and do not clamp it, which lets a stored 365 be shown
  // as it is.
  EXPECT_EQ(vm::SettingsForm::fpsText(30), "30 fps");
  EXPECT_EQ(vm::SettingsForm::diameterText(120), "120px");
  EXPECT_EQ(vm::SettingsForm::retentionText(365), "365 days");
}

// The switch goes back off with the one notice that is true of the camera: none connected, or
// one connected that does not open. Linux has no privacy setting to send the person to.
TEST_F(SettingsFormTest, ACameraThatCannotBeUsedTurnsTheSwitchBackOffWithWhatIsTrueOfIt) {
  const struct {
    const char* name;
    vm::DeviceAccess access;
    QString title;
  } cases[] = {
      {"no camera connected", vm::DeviceAccess::absent, "No camera found"},
      {"a camera that does not open", vm::DeviceAccess::denied, "Camera could not be opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    toasts.clear();
    camera->requests = 0;
    camera->answers = {c.access};
    // The row before ended with the camera stored as off, so each form starts with the switch off.
    auto form = makeForm();
    int reclaims = 0;
    // Called once the answer has been dealt with, so the count serves as the sign that the form is
    // done.
    form->reclaimWindow = [&] { ++reclaims; };

    form->setEnableCamera(true);
    // The fake's answer is still in the event queue here, so this sees the value that the switch
    // itself stored.
    EXPECT_EQ(prefs().boolValue("EnableCamera"), true) << "stored before the answer comes";
    ASSERT_TRUE(waitUntil([&] { return reclaims == 1; }));
    EXPECT_FALSE(form->enableCamera());
    EXPECT_EQ(prefs().boolValue("EnableCamera"), false);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, c.title);
    ASSERT_TRUE(toasts[0].subtitle);
    EXPECT_FALSE(toasts[0].subtitle->contains("Privacy")) << toasts[0].subtitle->toStdString();
    EXPECT_EQ(toasts[0].icon, "video.slash");
    EXPECT_EQ(toasts[0].seconds, 4.0);
    // The form turns its own switch off after the refusal. Were that to ask for access too, there
    // would be a second request.
    EXPECT_EQ(camera->requests, 1) << "switching itself off asks nothing";
  }
}

TEST_F(SettingsFormTest, CameraGrantedStaysOnAndOnlyBringsTheWindowBack) {
  camera->answers = {vm::DeviceAccess::granted};
  auto form = makeForm();
  int reclaims = 0;
  form->reclaimWindow = [&] { ++reclaims; };
  form->setEnableCamera(true);
  // Waits for the same sign as a refusal does. Without it the checks below would pass before any
  // answer had arrived.
  ASSERT_TRUE(waitUntil([&] { return reclaims == 1; }));
  EXPECT_TRUE(form->enableCamera());
  EXPECT_EQ(prefs().boolValue("EnableCamera"), true);
  EXPECT_TRUE(toasts.empty());
}

TEST_F(SettingsFormTest, AnAnswerAfterTheWindowClosedTouchesNothing) {
  camera->answers = {vm::DeviceAccess::absent};
  auto form = makeForm();
  form->setEnableCamera(true);
  // The request is out but its answer is still queued. The fake delivers it all the same, so the
  // form's callback must notice that its form no longer exists.
  form.reset();
  QCoreApplication::processEvents();
  // A second pass also runs anything that the first one may have put in the queue.
  QCoreApplication::processEvents();
  EXPECT_TRUE(toasts.empty());
}

TEST_F(SettingsFormTest, LaunchAtLoginFollowsTheSwitchAndTheRefresh) {
  loginItem->enabled = true;
  auto form = makeForm();
  EXPECT_TRUE(form->launchAtLogin());
  EXPECT_TRUE(loginItem->calls.isEmpty()) << "opening with it on registers nothing";

  form->setLaunchAtLogin(false);
  form->setLaunchAtLogin(true);
  // Each flip of the switch registers at once and in order, with no call added by building the
  // form.
  EXPECT_EQ(loginItem->calls, (QList<bool>{false, true}));

  // A registration that does not take keeps the switch on until the next refresh turns it off.
  loginItem->registrationSucceeds = false;
  loginItem->enabled = false;
  auto second = makeForm();
  // Leaves only the calls made from here on, so the list compared at the end belongs to this
  // switch alone.
  loginItem->calls.clear();
  second->setLaunchAtLogin(true);
  EXPECT_TRUE(second->launchAtLogin());
  second->refreshStats();
  EXPECT_FALSE(second->launchAtLogin());
  // The false comes from the refresh: turning the switch off goes through the same path as a click
  // and so unregisters too.
  EXPECT_EQ(loginItem->calls, (QList<bool>{true, false}));
}

TEST_F(SettingsFormTest, RefreshReadsTheEndpointRecord) {
  auto form = makeForm();
  form->refreshStats();
  EXPECT_EQ(form->hostStatusText(), "Host not running");
  // The fixture's callback reads this field when it is called, so the form that already exists can
  // see the new record.
  endpoint = vm::MCPEndpointInfo{"http://127.0.0.1:47600/mcp", 47600, "t", 1, "0.1.0", "2026-01-01T00:00:00Z"};
  EXPECT_EQ(form->hostStatusText(), "Host not running") << "only a refresh reads it";
  form->refreshStats();
  EXPECT_EQ(form->hostStatusText(), "Host running · http://127.0.0.1:47600/mcp");
  // The same refresh also gathers the storage figures.
  EXPECT_TRUE(form->usageStats().has_value());
}

TEST_F(SettingsFormTest, DirectSendTogglesFollowTheStoredDisabledList) {
  // The list names what is switched off, and an app missing from it is on. The id that matches no
  // known app is there to show that edits leave foreign entries alone.
  prefs().setStringList("DirectSendDisabledApps", {"com.openai.chat", "no.such.app"});
  vm::SendTargets::shared().addCustomTarget("Editor", "org.example.editor");
  auto form = makeForm();
  EXPECT_TRUE(form->sendEnabled());
  EXPECT_FALSE(form->appEnabled("com.openai.chat"));
  EXPECT_TRUE(form->appEnabled("com.anthropic.claudefordesktop"));
  EXPECT_TRUE(form->appEnabled("org.example.editor"));

  form->setAppEnabled("com.openai.chat", true);
  form->setAppEnabled("org.example.editor", false);
  // Switching on takes the id out and switching off appends it, while the unknown id keeps its
  // place.
  EXPECT_EQ(prefs().stringListValue("DirectSendDisabledApps"), (QStringList{"no.such.app", "org.example.editor"}));

  // Removing a switched-off app forgets the switch; adding it again shows it on.
  form->removeCustomTarget("org.example.editor");
  EXPECT_TRUE(form->customTargets().empty());
  // If the id stayed in the list, the app would come back switched off when it is added again
  // below.
  EXPECT_FALSE(prefs().stringListValue("DirectSendDisabledApps")->contains("org.example.editor"));
  form->addCustomTarget({"Editor", "org.example.editor"});
  ASSERT_EQ(form->customTargets().size(), 1u);
  EXPECT_TRUE(form->appEnabled("org.example.editor"));
  // The id decides whether an app is known; a different name does not make it a new one.
  form->addCustomTarget({"Editor again", "org.example.editor"});
  EXPECT_EQ(form->customTargets().size(), 1u) << "a known id is not added twice";

  form->setSendEnabled(false);
  EXPECT_EQ(prefs().boolValue("DirectSendEnabled"), false);
  // A new form reads the stored value, so the switch outlives the form that set it.
  EXPECT_EQ(makeForm()->sendEnabled(), false);
}

TEST_F(SettingsFormTest, AddableAppsAreRunningUnknownRegularAppsInScalarOrder) {
  vm::SendTargets::shared().addCustomTarget("Mine", "org.example.mine");
  // Five rows must drop out: the background process, the one without a name, the built-in target,
  // the custom target added above and the process with our own pid. Of the two rows with the same
  // id the first one keeps its name.
  const vm::FakeApplication apps[] = {
      {10, QStringLiteral("zeta"), true, "org.zeta"},
      {11, QStringLiteral("Zed"), true, "dev.zed"},
      {12, QStringLiteral("Editor"), true, "org.editor"},
      {13, QStringLiteral("Editor (second)"), true, "org.editor"},  // same app: first one wins
      {14, QStringLiteral("alpha"), true, "org.alpha"},
      {15, QStringLiteral("Background"), false, "org.background"},
      {16, std::nullopt, true, "org.nameless"},
      {18, QStringLiteral("Slack"), true, "slack"},  // a built-in target under its Linux id
      {19, QStringLiteral("Mine"), true, "org.example.mine"},
      {ownPid, QStringLiteral("Glimmerpad"), true, "glimmerpad-dev"},
      {20, QStringLiteral("Ämter"), true, "org.umlaut"},
  };
  for (const auto& app : apps) desktop->addApplication(app);

  // Sorted by code point and not by the rules of a language: capitals come before small letters,
  // so Zed precedes alpha, and Ä at U+00C4 comes after z at U+007A.
  std::vector<vm::AddableApp> expected = {
      {"Editor", "org.editor"}, {"Zed", "dev.zed"}, {"alpha", "org.alpha"},
      {"zeta", "org.zeta"},     {"Ämter", "org.umlaut"},
  };
  EXPECT_EQ(makeForm()->addableApps(), expected);
}

// The argument list a POSIX shell makes of the command, and whether it ran anything else.
QStringList shellWords(const QString& command, const QString& workDir) {
  QProcess sh;
  // A command that the shell runs by mistake leaves its file in this folder, where the test looks
  // for it.
  sh.setWorkingDirectory(workDir);
  // "set --" makes the words of the command the shell's own arguments without starting the
  // program. Each is printed with a zero byte after it, because a path may hold spaces and line
  // breaks but not that byte.
  sh.start("/bin/sh", {"-c", "set -- " + command + "; printf '%s\\0' \"$@\""});
  sh.waitForFinished(10000);
  QStringList words = QString::fromUtf8(sh.readAllStandardOutput()).split(QChar(0));
  // The output ends with a zero byte, so the split leaves an empty piece at the end: "a\0b\0"
  // gives a, b and an empty string.
  words.removeLast();
  return words;
}

TEST_F(SettingsFormTest, RegistrationCommandKeepsAHostilePathOneArgument) {
  QTemporaryDir work;
  const QString paths[] = {
      "/usr/bin/glimmerpad",
      "/opt/My Apps/glimmerpad",
      "/tmp/$(touch PWNED)/glimmerpad",
      "/tmp/it's `touch PWNED`/g",
      "/tmp/a\"b\\c;d|e&f>g<h",
      "/tmp/new\nline/*?[x]~",
      "/tmp/'",
  };
  for (const QString& path : paths) {
    // Set before makeForm(), which copies it.
    executablePath = path;
    QString command = makeForm()->mcpCommand();
    // Comparing the whole list shows that the path stayed one argument and that the words around
    // it did not move.
    EXPECT_EQ(shellWords(command, work.path()),
              (QStringList{"claude", "mcp", "add", "--scope", "user", "glimmerpad", "--", path, "--mcp"}))
        << command.toStdString();
    // The file exists only if the shell carried out the substitution in the path instead of taking
    // it as text.
    EXPECT_FALSE(QFile::exists(work.filePath("PWNED"))) << command.toStdString();
  }
  // The last path of the loop, /tmp/', is still set. A single quote cannot stand inside single
  // quotes, so the quoted text is closed, \' is added and the quotes are opened again, which
  // leaves an empty pair at the end.
  EXPECT_EQ(makeForm()->mcpCommand(), "claude mcp add --scope user glimmerpad -- '/tmp/'\\''' --mcp");
  executablePath = QStringLiteral("/usr/bin/glimmerpad");
  // A path without special characters is left unquoted, which keeps the usual command easy to
  // read.
  EXPECT_EQ(makeForm()->mcpCommand(), "claude mcp add --scope user glimmerpad -- /usr/bin/glimmerpad --mcp");
  executablePath.reset();
  // With no known path the bare program name is used, which is then looked up through PATH.
  EXPECT_EQ(makeForm()->mcpCommand(), "claude mcp add --scope user glimmerpad -- glimmerpad --mcp");
}

TEST_F(SettingsFormTest, CopyPutsTheCommandOnTheClipboardAndTheCheckmarkGoesAway) {
  auto form = makeForm();
  form->copyMCPCommand();
  EXPECT_EQ(clipboard->text(), form->mcpCommand());
  EXPECT_TRUE(form->mcpCopied());
  // The mark must clear by itself within 4 s, with no further call to the form.
  EXPECT_TRUE(waitUntil([&] { return !form->mcpCopied(); }, std::chrono::seconds(4)));
}

class StorageTabFormTest : public SettingsFixture {
 protected:
  // Asked anew at each call, so it follows the folder when a test moves it.
  QString base() { return vm::StorageManager::shared().baseDir(); }
};

TEST_F(StorageTabFormTest, CleanUpNowCountsWhatItDeletedAndStaysInsideTheDataFolder) {
  QTemporaryDir outside;
  ASSERT_TRUE(writeFile(outside.filePath("keep/precious.txt"), "mine"));
  auto form = makeForm();
  // symlink() does not create missing parent folders, so the captures and sessions folders have to
  // be there first.
  vm::StorageManager::shared().ensureDirectories();
  ASSERT_TRUE(writeFile(base() + "/captures/20260101-000000.png", "x"));
  ASSERT_TRUE(writeFile(base() + "/captures/notes.txt", "someone else's"));
  ASSERT_TRUE(writeFile(base() + "/sessions/20260101-000000.000/video.mp4", "x"));
  // A relative target, resolved from the folder the link lies in, so it points at the session
  // written just above.
  ASSERT_EQ(::symlink("20260101-000000.000", QFile::encodeName(base() + "/sessions/latest").constData()), 0);
  // Leads out of the data folder. Should the clean-up follow it, the file in the other folder
  // would be lost.
  ASSERT_EQ(::symlink(QFile::encodeName(outside.filePath("keep")).constData(),
                      QFile::encodeName(base() + "/captures/elsewhere").constData()),
            0);

  form->cleanUpNow();
  // Our capture, our session and the latest link; what is not ours stays, and links are not followed.
  EXPECT_EQ(form->cleanupMessage(), "Deleted 3 item(s)");
  EXPECT_TRUE(QFile::exists(outside.filePath("keep/precious.txt")));
  // Hidden and System make the listing complete: without System, Qt leaves out links whose target
  // is missing, and such a leftover would go unseen.
  EXPECT_EQ(QDir(base() + "/captures").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name),
            QStringList({"elsewhere", "notes.txt"}));
  ASSERT_TRUE(form->usageStats().has_value());
  EXPECT_EQ(form->usageStats()->sessionCount, 0);

  form->cleanUpNow();
}

TEST_F(StorageTabFormTest, MovingTheDataFolderAsksOnlyWhenTheNewOneHoldsData) {
  QTemporaryDir empty, used;
  ASSERT_TRUE(writeFile(used.filePath("captures/theirs.png"), "x"));
  // The folder "a" is the one item counted in sessions; the file inside it does not add to the
  // number.
  ASSERT_TRUE(writeFile(used.filePath("sessions/a/b"), "x"));
  auto form = makeForm();
  EXPECT_EQ(form->locationText(), "~/.glimmerpad/ (default)");
  EXPECT_FALSE(form->adoptionQuestion(empty.path()));
  // It may well hold captures, but staying where we are takes over nobody else's data.
  EXPECT_FALSE(form->adoptionQuestion(base())) << "the folder in use is ours";
  auto question = form->adoptionQuestion(used.path());
  ASSERT_TRUE(question);
  EXPECT_TRUE(question->contains("1 item(s) in “captures” and 1 in “sessions”")) << question->toStdString();

  form->chooseDirectory(empty.path());
  EXPECT_FALSE(form->isDefaultPath());
  EXPECT_EQ(form->locationText(), empty.path());
  // The shared storage manager moves along with the form, so captures go to the new folder at
  // once.
  EXPECT_EQ(base(), empty.path());
  // The empty folder is given its subfolders as part of the choice.
  EXPECT_TRUE(QFileInfo(empty.filePath("captures")).isDir());
  // The choice was stored: a form built later starts from it.
  EXPECT_FALSE(makeForm()->isDefaultPath());

  form->resetDirectory();
  EXPECT_TRUE(form->isDefaultPath());
  EXPECT_EQ(form->locationText(), "~/.glimmerpad/ (default)");
  EXPECT_EQ(base(), vm::StorageManager::defaultBaseDir());

  form->openDataDirectory();
  // The opener receives the folder in use, which is the default again after the reset.
  EXPECT_EQ(openedUrls, (QList<QUrl>{QUrl::fromLocalFile(vm::StorageManager::defaultBaseDir())}));
}

// The data folder and the support mail go to the desktop's opener; when nothing takes them, a
// toast says so (and where to go instead), and nothing is said when it worked.
TEST_F(SettingsFormTest, OpeningTheDataFolderOrTheMailSaysWhenNothingTookIt) {
  struct Case {
    const char* name;
    std::function<void(vm::SettingsForm&)> open;
    bool takesIt;
    QString scheme;
    // No value means that nothing may be shown.
    std::optional<QString> toastTitle;
    // Compared as the beginning of the subtitle, so the rest of the sentence can change freely.
    QString toastDetail;
  };
  const Case cases[] = {
      {"data folder opened", [](vm::SettingsForm& f) { f.openDataDirectory(); }, true, "file", std::nullopt, ""},
      {"data folder refused", [](vm::SettingsForm& f) { f.openDataDirectory(); }, false, "file",
       "Couldn't open the file manager", "~/.glimmerpad"},
      {"mail opened", [](vm::SettingsForm& f) { f.openSupportMail("Glimmerpad support"); }, true, "mailto",
       std::nullopt, ""},
      {"mail refused", [](vm::SettingsForm& f) { f.openSupportMail("Glimmerpad support"); }, false, "mailto",
       "Couldn't open a mail app", "Write to " + vm::SupportContact::email()},
  };
  for (const Case& c : cases) {
    openedUrls.clear();
    toasts.clear();
    // Read by the fixture's callback at the moment of opening, so it only has to be set before the
    // action.
    openerTakesIt = c.takesIt;
    auto form = makeForm();
    c.open(*form);
    // The form tries once, also when the opener refuses.
    ASSERT_EQ(openedUrls.size(), 1) << c.name;
    EXPECT_EQ(openedUrls.front().scheme(), c.scheme) << c.name;
    if (!c.toastTitle) {
      EXPECT_TRUE(toasts.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(toasts.size(), 1u) << c.name;
    EXPECT_EQ(toasts.front().title, *c.toastTitle) << c.name;
    EXPECT_TRUE(toasts.front().subtitle && toasts.front().subtitle->startsWith(c.toastDetail))
        << c.name << ": " << toasts.front().subtitle.value_or("(none)").toStdString();
  }
}

TEST(SupportContactTest, MailLinkAndVersionLine) {
  // The space must become %20: mail programs do not reliably turn a plus sign back into a space.
  EXPECT_EQ(vm::SupportContact::mailUrl(QStringLiteral("Glimmerpad support")).toString(QUrl::FullyEncoded),
            "mailto:" + vm::SupportContact::email() + "?subject=Glimmerpad%20support");
  // Unescaped, & would start another field and # a fragment, and the subject would be cut to "a".
  EXPECT_EQ(vm::SupportContact::mailUrl(QStringLiteral("a&b=c#d")).toString(QUrl::FullyEncoded),
            "mailto:" + vm::SupportContact::email() + "?subject=a%26b%3Dc%23d");
  // Without a subject the question mark goes too, and the bare address is left.
  EXPECT_EQ(vm::SupportContact::mailUrl(std::nullopt).toString(), "mailto:" + vm::SupportContact::email());

  struct Case {
    QString shortVersion, build;
    std::optional<QString> expected;
  };
  // The build is shown even when it equals the version, and an empty one takes its brackets with
  // it. Without a version there is no line at all, although a build is known.
  const Case cases[] = {
      {"1.2.0", "42", "v1.2.0 (42)"},
      {"1.2.0", "1.2.0", "v1.2.0 (1.2.0)"},
      {"1.2.0", "", "v1.2.0"},
      {"", "42", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(vm::SupportContact::appVersion(c.shortVersion, c.build), c.expected);
}

}  // namespace
}  // namespace settings_test
