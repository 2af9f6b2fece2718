#include "app/AppDelegate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMenu>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <unistd.h>

#include "app/CaptureDeviceLists.h"
#include "app/MainMenu.h"
#include "app/StatusItem.h"
#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"
#include "core/Log.h"
#include "core/PlatformStrings.h"
#include "core/StorageManager.h"
#include "platform/BackgroundPriority.h"
#include "platform/CaptureDevices.h"
#include "platform/ThreadName.h"

namespace vm {

AppDelegate::AppDelegate(Environment environment)
    : storage_(environment.storage),
      services_(environment.services ? environment.services : &noServices_),
      shortcuts_(environment.shortcuts),
      devices_(std::move(environment.devices)),
      deviceFolders_(std::move(environment.deviceFolders)),
      terminate_(environment.terminate ? environment.terminate
                                       : [] { QCoreApplication::exit(0); }),
      quitBound_(environment.quitBound),
      startedInBackground_(environment.startedInBackground),
      chores_(std::make_unique<QThreadPool>()) {
  chores_->setMaxThreadCount(1);
}

// A chore still under way is waited for here (the run's end waits for it within the quit's bound
// first, and ends the process when it outlasts it).
AppDelegate::~AppDelegate() = default;

void AppDelegate::startChore(std::function<void()> work) {
  // The pool makes a new thread after an idle spell, so each task names and lowers the one it gets
  // (Qt's thread priorities do not change a normal Linux thread's nice value).
  chores_->start([work = std::move(work)] {
    nameThisThread("app-cleanup");
    lowerCurrentThreadPriority();
    work();
  });
}

void AppDelegate::applicationDidFinishLaunching() {
  if (quitting_) return;  // a signal came before the event loop started the application
  storage_->ensureDirectories();
  // Sessions a killed or crashed run left unfinished are completed before anything else runs
  // over the sessions folder. This process holds the instance lock: no other menu-bar instance
  // writes there.
  if (auto recover = services().recoverSessions) startChore([recover] { recover(); });
  runCleanup();
  cleanupTimer_ = new QTimer(this);
  cleanupTimer_->setInterval(kCleanupInterval);
  connect(cleanupTimer_, &QTimer::timeout, this, &AppDelegate::runCleanup);
  cleanupTimer_->start();
  installMainMenu();
  setupMenuBar();
  setupHotkeys();
  tellUnavailableHotkeys();
  startMCPHost();
  // Reading the token from the keyring waits in an event loop of its own, where a termination
  // signal runs the quit: nothing more starts then.
  if (quitting_) return;
  if (services().sendTargets) services().sendTargets->startTracking();
  if (services().markers) services().markers->restoreImageMode();

  if (!storage_->hasOnboarded()) {
    // A build without the wizard has nothing to show on a first launch.
    if (auto onboarding = services().onboarding) {
      if (startedInBackground_) {
        // Nobody asked to see anything: no window takes the person's keys or covers their work.
        wizardWaitsForPerson_ = true;
        Log::line(QStringLiteral("glimmerpad: first launch in the background — the onboarding wizard opens "
                                 "when Glimmerpad is first used"));
      } else {
        Log::line(QStringLiteral("glimmerpad: first launch — showing onboarding wizard"));
        onboarding->show();
      }
    }
  } else {
    Log::line(QStringLiteral("glimmerpad: hasOnboarded=true — skipping wizard"));
  }
  Log::line(QStringLiteral("glimmerpad: running. %1 to annotate, %2 to record.")
                .arg(PlatformStrings::globalHotkeyCombination(QStringLiteral("P")),
                     PlatformStrings::globalHotkeyCombination(QStringLiteral("R"))));
}

void AppDelegate::runCleanup() {
  StorageManager* storage = storage_;
  startChore([storage] {
    int64_t deleted = storage->cleanupExpired();
    if (deleted >= 1) {
      Log::line(QStringLiteral("glimmerpad: cleaned up %1 expired item(s)").arg(deleted));
    }
  });
}

void AppDelegate::installMainMenu() {
  // Ctrl+Q in Settings or the wizard ends the application directly, as the application menu's
  // "Quit Glimmerpad" does: without the status menu's quit sequence.
  mainMenu_ = std::make_unique<MainMenu>([this] { terminate_(); });
}

void AppDelegate::setupMenuBar() {
  deviceLists_ = std::make_unique<CaptureDeviceLists>(devices_, deviceFolders_);
  statusItem_ = std::make_unique<StatusItem>([this] { return statusMenuState(); },
                                             [this](const StatusMenuEntry& e) { perform(e); });
  // The menu shows the lists of the last read; each opening asks for a fresh one, and a read that
  // finds other devices rebuilds the menu (an open menu at its next opening).
  connect(statusItem_->menu(), &QMenu::aboutToShow, deviceLists_.get(), &CaptureDeviceLists::refresh);
  connect(deviceLists_.get(), &CaptureDeviceLists::changed, this, [this] {
    if (statusItem_) statusItem_->refresh();
  });
  deviceLists_->refresh();
  updateMenuBarIcon();
  if (auto recording = services().recording) {
    QPointer<AppDelegate> self(this);
    recording->setStateChangedHandler([self] {
      if (self) self->updateMenuBarIcon();
    });
  }
  if (auto markers = services().markers) {
    QPointer<AppDelegate> self(this);
    markers->setMarkersChangedHandler([self] {
      if (self && self->statusItem_) self->statusItem_->refresh();
    });
  }
}

void AppDelegate::updateMenuBarIcon() {
  if (!statusItem_) return;
  statusItem_->setRecording(services().recording && services().recording->isRecording());
  statusItem_->refresh();
}

void AppDelegate::setupHotkeys() {
  // Handlers are bound to the names, so a combination re-recorded in Settings fires them too.
  QPointer<AppDelegate> self(this);
  auto bind = [this, self](const ShortcutName& name, void (AppDelegate::*action)()) {
    shortcuts_->onKeyUp(name, [self, action] {
      if (!self) return;
      (self.data()->*action)();
      self->personReachedApp();
    });
  };
  bind(HotkeyNames::toggleOverlay(), &AppDelegate::toggleOverlay);
  bind(HotkeyNames::toggleRecording(), &AppDelegate::toggleRecording);
  bind(HotkeyNames::toggleHistory(), &AppDelegate::toggleHistory);
  bind(HotkeyNames::togglePresentDraw(), &AppDelegate::togglePresentDraw);
  bind(HotkeyNames::togglePresentMode(), &AppDelegate::togglePresentMode);
}

void AppDelegate::tellUnavailableHotkeys() {
  const std::vector<QString> taken = shortcuts_->unavailableCombinations();
  if (!taken.empty() && services().notices) {
    const QString list = QStringList(taken.begin(), taken.end()).join(QStringLiteral(", "));
    services().notices->show(QStringLiteral("Hotkeys in use by another application"),
                             list + QStringLiteral(" · choose others in Settings"));
  }
  updateHotkeyToolTip();
  // Re-recorded or re-registered combinations change what is taken; the notice is not repeated.
  connect(shortcuts_, &KeyboardShortcuts::availabilityChanged, this, &AppDelegate::updateHotkeyToolTip,
          Qt::UniqueConnection);
}

void AppDelegate::updateHotkeyToolTip() {
  if (!statusItem_) return;
  const std::vector<QString> taken = shortcuts_->unavailableCombinations();
  if (taken.empty()) {
    statusItem_->setToolTip(QString());
    return;
  }
  statusItem_->setToolTip(QStringLiteral("Glimmerpad · in use by another application: ") +
                          QStringList(taken.begin(), taken.end()).join(QStringLiteral(", ")));
}

void AppDelegate::startMCPHost() {
  auto host = services().mcpHost;
  if (!host) return;
  std::optional<int> port = host->start(kMcpPreferredPort, kMcpPortRange);
  if (quitting_) {
    // The quit came while the host started (its token read from the keyring): it found no host
    // to stop and removed the record; the host that came up now goes too, and no record is written.
    if (port) host->stop();
    return;
  }
  if (!port) {
    Log::line(QStringLiteral("glimmerpad: could not bind MCP HTTP host (no free port)"));
    return;
  }
  mcpHostRunning_ = true;
  McpEndpointRecord record;
  record.url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(*port);
  record.port = *port;
  record.token = host->token();
  record.pid = int32_t(::getpid());
  record.version = QStringLiteral(GLIMMERPAD_VERSION);
  record.startedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  host->writeEndpoint(record);
  Log::line(QStringLiteral("glimmerpad: MCP HTTP host on ") + record.url);
}

void AppDelegate::toggleRecording() {
  if (quitting_) return;
  if (auto recording = services().recording) recording->toggleRecording();
}

void AppDelegate::toggleOverlay() {
  if (auto overlay = services().overlay) overlay->toggleOverlay();
}

void AppDelegate::togglePresentDraw() {
  if (auto presentDraw = services().presentDraw) presentDraw->toggle();
}

void AppDelegate::togglePresentMode() {
  if (auto presentDraw = services().presentDraw) presentDraw->toggleModeIfActive();
}

void AppDelegate::toggleHistory() {
  if (auto history = services().history) history->toggle();
}

void AppDelegate::openSettings() {
  if (auto settings = services().settings) settings->show();
}

void AppDelegate::replaySetup() {
  // Shows the wizard again; the onboarding flag stays as it is.
  wizardWaitsForPerson_ = false;
  if (screenModeCheck_) screenModeCheck_->stop();
  if (auto onboarding = services().onboarding) onboarding->show();
}

void AppDelegate::clearMarkers() {
  if (auto markers = services().markers) markers->clearAll();
}

void AppDelegate::selectCameraDevice(const std::optional<QString>& deviceId) {
  // Takes effect at the next recording; nothing starts now.
  storage_->setEnableCamera(deviceId.has_value());
  storage_->setCameraDeviceId(deviceId);
  if (statusItem_) statusItem_->refresh();
}

void AppDelegate::selectMicDevice(const std::optional<QString>& deviceId) {
  storage_->setEnableMic(deviceId.has_value());
  storage_->setMicDeviceId(deviceId);
  if (statusItem_) statusItem_->refresh();
}

void AppDelegate::quit() {
  if (quitting_) return;  // a second Quit or signal while waiting for the recording to stop
  quitting_ = true;
  quitStartedAt_ = std::chrono::steady_clock::now();

  // The recording's stop writes its last files; it runs while the other parts shut down, and the
  // application ends only once it has finished or the bound has passed.
  if (auto recording = services().recording) {
    recordingStopPending_ = true;
    QPointer<AppDelegate> self(this);
    recording->stopForQuit([self] {
      if (!self) return;
      self->recordingStopPending_ = false;
      if (self->quitStepsDone_) self->finishQuitWhenIdle();
    });
  }
  if (auto camera = services().camera) camera->stop();
  // No new tool call is taken; those under way may still need the main thread (a drawing opened
  // for review), which keeps running until they end.
  if (auto host = services().mcpHost) {
    if (mcpHostRunning_) host->stop();
    mcpHostRunning_ = false;
    host->removeEndpoint();
  }
  quitStepsDone_ = true;
  QTimer::singleShot(quitBound_, this, [this] {
    quitBoundPassed_ = true;
    finishQuitWhenIdle();
  });
  finishQuitWhenIdle();
}

bool AppDelegate::waitForBackgroundWork() {
  const auto now = std::chrono::steady_clock::now();
  const auto deadline = quitStartedAt_.value_or(now) + quitBound_;
  auto left = [&deadline] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<int64_t>(0, ms.count()));
  };
  if (!chores_->waitForDone(left())) return false;
  return QThreadPool::globalInstance()->waitForDone(left());
}

bool AppDelegate::workStillRunning() const {
  if (recordingStopPending_) return true;
  if (auto recording = services().recording; recording && recording->hasWorkRunning()) return true;
  if (auto host = services().mcpHost; host && host->hasCallsRunning()) return true;
  return false;
}

void AppDelegate::finishQuitWhenIdle() {
  if (terminated_) return;
  if (!workStillRunning()) return finishQuit();
  if (quitBoundPassed_) {
    Log::line(recordingStopPending_
                  ? QStringLiteral("glimmerpad: recording did not finish stopping in time; quitting")
                  : QStringLiteral("glimmerpad: work under way did not end in time; quitting"));
    return finishQuit();
  }
  // Tool calls tell nobody when they end: looked at again shortly.
  if (!quitCheck_) {
    quitCheck_ = new QTimer(this);
    quitCheck_->setInterval(std::chrono::milliseconds(20));
    connect(quitCheck_, &QTimer::timeout, this, &AppDelegate::finishQuitWhenIdle);
  }
  if (!quitCheck_->isActive()) quitCheck_->start();
}

void AppDelegate::finishQuit() {
  if (terminated_) return;
  terminated_ = true;
  if (quitCheck_) quitCheck_->stop();
  terminate_();
}

StatusMenuState AppDelegate::statusMenuState() const {
  StatusMenuState state;
  if (auto recording = services().recording) {
    state.isRecording = recording->isRecording();
    state.recordingAppName = recording->recordingLabel();
  }
  state.markerCount = services().markers ? services().markers->markerCount() : 0;
  if (deviceLists_) {
    state.cameras = deviceLists_->cameras();
    state.microphones = deviceLists_->microphones();
  }
  state.enableCamera = storage_->enableCamera();
  state.cameraDeviceId = storage_->cameraDeviceId();
  state.enableMic = storage_->enableMic();
  state.micDeviceId = storage_->micDeviceId();

  using A = StatusMenuAction;
  const AppServices& s = services();
  if (!s.recording) state.unavailable.insert(A::toggleRecording);
  if (!s.overlay) state.unavailable.insert(A::toggleOverlay);
  if (!s.presentDraw) state.unavailable.insert(A::togglePresentDraw);
  if (!s.history) state.unavailable.insert(A::toggleHistory);
  if (!s.settings) state.unavailable.insert(A::openSettings);
  if (!s.onboarding) state.unavailable.insert(A::replaySetup);
  if (!s.markers) state.unavailable.insert(A::clearMarkers);
  return state;
}

void AppDelegate::personReachedApp() {
  if (!wizardWaitsForPerson_ || quitting_) return;
  if (!personIsInScreenMode()) return showWaitingWizard();
  if (screenModeCheck_ && screenModeCheck_->isActive()) return;
  Log::line(QStringLiteral("glimmerpad: first use — the onboarding wizard opens when this mode ends"));
  // The modes tell nobody when they end: looked at again shortly.
  if (!screenModeCheck_) {
    screenModeCheck_ = new QTimer(this);
    screenModeCheck_->setInterval(std::chrono::milliseconds(250));
    connect(screenModeCheck_, &QTimer::timeout, this, [this] {
      if (quitting_ || !personIsInScreenMode()) showWaitingWizard();
    });
  }
  screenModeCheck_->start();
}

bool AppDelegate::personIsInScreenMode() const {
  const AppServices& s = services();
  return (s.overlay && s.overlay->isOpen()) || (s.presentDraw && s.presentDraw->isOpen()) ||
         (s.recording && (s.recording->isStartingRecording() || s.recording->isRecording()));
}

void AppDelegate::showWaitingWizard() {
  if (screenModeCheck_) screenModeCheck_->stop();
  if (!wizardWaitsForPerson_ || quitting_) return;
  wizardWaitsForPerson_ = false;
  if (storage_->hasOnboarded()) return;
  if (auto onboarding = services().onboarding) {
    Log::line(QStringLiteral("glimmerpad: first use — showing onboarding wizard"));
    onboarding->show();
  }
}

void AppDelegate::perform(const StatusMenuEntry& entry) {
  using A = StatusMenuAction;
  // After the entry's own work (the menu is gone by then).
  if (entry.action != A::quit && entry.action != A::replaySetup) {
    QTimer::singleShot(0, this, [self = QPointer<AppDelegate>(this)] {
      if (self) self->personReachedApp();
    });
  }
  switch (entry.action) {
    case A::none: break;
    case A::toggleRecording: toggleRecording(); break;
    case A::toggleOverlay: toggleOverlay(); break;
    case A::togglePresentDraw: togglePresentDraw(); break;
    case A::toggleHistory: toggleHistory(); break;
    case A::openSettings: openSettings(); break;
    case A::replaySetup: replaySetup(); break;
    case A::clearMarkers: clearMarkers(); break;
    case A::selectCameraDevice: selectCameraDevice(entry.deviceId); break;
    case A::selectMicDevice: selectMicDevice(entry.deviceId); break;
    case A::quit: quit(); break;
  }
}

}  // namespace vm
