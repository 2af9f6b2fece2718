#include "AvailableServices.h"

#include "AppMcpHost.h"
#include "PresentDrawParts.h"
#include "agent/MCPServer.h"
#include "agent/SessionRecovery.h"
#include "agent/ToolHandler.h"
#include "platform/SecretStore.h"
#include "core/StorageManager.h"
#include "platform/CaptureDevices.h"
#include "platform/libav/LibavCaptureDevices.h"
#include "platform/libav/LibavMediaCapture.h"
#include "recording/ScreenCaptureFrameSource.h"
#include "recording/ScreenRecorder.h"
#include "recording/media/CameraManager.h"
#include "recording/media/MicManager.h"
#include "recording/media/Mp4VideoOutput.h"
#include "recordingwindows/CameraManagerService.h"
#include "recordingwindows/HumanRecordingWorkflow.h"
#include "recordingwindows/RecordingPickerController.h"

#include <QCoreApplication>

#include "annotate/MarkerManager.h"
#include "annotate/OverlayController.h"
#include "app/AppServices.h"
#include "core/KeyboardShortcuts.h"
#include "core/Preferences.h"
#include "core/SendTargets.h"
#include "platform/Clipboard.h"
#include "platform/PermissionProbes.h"
#include "platform/Workspace.h"
#include "settings/CameraAuthorization.h"
#include "settings/DesktopOpener.h"
#include "settings/SettingsManager.h"
#include "settings/SettingsPrompts.h"
#include "present/PresentDrawController.h"
#include "historypanel/HistoryPanelManager.h"
#include "onboarding/OnboardingDependencies.h"
#include "onboarding/OnboardingWindowController.h"
#include "widgets/ToastWindow.h"


namespace vm {
namespace {

class SendTargetWatch : public SendTargetTracking {
 public:
  explicit SendTargetWatch(SendTargets& targets) : targets_(targets) {}
  void startTracking() override { targets_.startTracking(); }

 private:
  SendTargets& targets_;
};

// The shell's view of annotate mode's state.
class AnnotateState : public MarkerService {
 public:
  explicit AnnotateState(std::shared_ptr<MarkerManager> state) : state_(std::move(state)) {}
  int markerCount() const override { return int(state_->markers().size()); }
  void clearAll() override { state_->clearAll(); }
  void restoreImageMode() override { state_->restoreImageMode(); }
  void setMarkersChangedHandler(std::function<void()> changed) override {
    QObject::connect(state_.get(), &MarkerManager::markersChanged, state_.get(), [changed] {
      if (changed) changed();
    });
  }

 private:
  std::shared_ptr<MarkerManager> state_;
};

// The shell's view of the annotate overlay.
class AnnotateOverlay : public OverlayService {
 public:
  explicit AnnotateOverlay(std::shared_ptr<OverlayController> overlay)
      : overlay_(std::move(overlay)) {}
  void toggleOverlay() override { overlay_->toggleOverlay(); }
  bool isOpen() const override {
    return overlay_->markerManager().isOverlayActive() || overlay_->markerManager().isSubmitting();
  }

 private:
  std::shared_ptr<OverlayController> overlay_;
};

// The shell's toggles of present-and-draw mode.
class PresentDrawShellService : public PresentDrawService {
 public:
  explicit PresentDrawShellService(std::shared_ptr<PresentDrawController> controller)
      : controller_(std::move(controller)) {}
  void toggle() override { controller_->toggle(); }
  void toggleModeIfActive() override { controller_->toggleModeIfActive(); }
  bool isOpen() const override { return controller_->isActive() || controller_->isSaving(); }

 private:
  std::shared_ptr<PresentDrawController> controller_;
};

// History's "Reopen on screen" puts a stored drawing back through present-and-draw.
class PresentDrawReopener : public PresentSessionLoader {
 public:
  explicit PresentDrawReopener(std::shared_ptr<PresentDrawController> controller)
      : controller_(std::move(controller)) {}
  void load(const PresentSessionBundle& bundle, const QString& imageBaseDir, bool enterReview) override {
    controller_->load(bundle, imageBaseDir, enterReview);
  }

 private:
  std::shared_ptr<PresentDrawController> controller_;
};

class ToastNotices : public NoticeService {
 public:
  void show(const QString& title, const QString& subtitle) override {
    ToastWindow::showRich(title, subtitle, QStringLiteral("exclamationmark.triangle.fill"), 6);
  }
};

class HistoryPanel : public ToggledWindowService {
 public:
  explicit HistoryPanel(std::shared_ptr<HistoryPanelManager> panel) : panel_(std::move(panel)) {}
  void toggle() override { panel_->toggle(); }

 private:
  std::shared_ptr<HistoryPanelManager> panel_;
};

}  // namespace

// The composition root: every long-lived part is built here, once, and handed to those that use
// it. One line per part: a part that is missing here keeps its start-up step skipped and its menu
// item disabled. A new feature builds its objects here and plugs its service in.
void plugInAvailableServices(AppDelegate::Environment& shell, AppServices& services) {
  // The stores and platform parts that live for the whole run, handed to each part that uses them.
  auto& storage = StorageManager::shared();
  auto& preferences = Preferences::shared();
  auto& sendTargets = SendTargets::shared();
  auto& shortcuts = KeyboardShortcuts::shared();
  // The machine's cameras and microphones, for the status menu, Settings and the capture sessions.
  auto devices = std::make_shared<LibavCaptureDevices>();
  CaptureDevices::setShared(devices);
  shell.storage = &storage;
  shell.shortcuts = &shortcuts;
  shell.devices = devices;
  // Video nodes and sound cards come and go there.
  shell.deviceFolders = {QStringLiteral("/dev"), QStringLiteral("/dev/snd")};
  auto annotateState = std::make_shared<MarkerManager>(storage, preferences);
  services.sendTargets = std::make_shared<SendTargetWatch>(sendTargets);
  services.notices = std::make_shared<ToastNotices>();
  services.markers = std::make_shared<AnnotateState>(annotateState);
  services.overlay = std::make_shared<AnnotateOverlay>(
      std::make_shared<OverlayController>(annotateState, sendTargets));
  // Settings gets a fresh set for every window it opens.
  auto cameraAccess = std::make_shared<DeviceCameraAuthorization>(devices);
  services.settings = std::make_shared<SettingsManager>(
      [&storage, &sendTargets, &preferences, cameraAccess] {
        return SettingsDependencies::forThisApplication(storage, sendTargets, preferences, cameraAccess,
                                                        Workspace::shared(), Clipboard::shared());
      },
      std::make_shared<DialogSettingsPrompts>(), shortcuts);
  auto mediaCapture = std::make_shared<LibavMediaCapture>();
  auto camera = std::make_shared<CameraManager>(devices, mediaCapture,
                                                [&storage] { return storage.cameraDeviceId(); });
  auto microphone = std::make_shared<MicManager>(devices, mediaCapture,
                                                 [&storage] { return storage.micDeviceId(); });
  // The app's one recorder: the agent's recording tools use it, and so does the person's
  // recording workflow, which also stops whichever recording runs at quit (within quit's bound).
  auto recorder = std::make_shared<ScreenRecorder>(storage, std::make_shared<ScreenCaptureFrameSource>(),
                                                   std::make_shared<Mp4VideoOutput>(camera, microphone));
  services.recoverSessions = [&storage] { SessionRecovery::run(storage); };
  services.camera = std::make_shared<CameraManagerService>(camera);
  services.recording = std::make_shared<HumanRecordingWorkflow>(
      storage, recorder, std::make_shared<RecordingPickerController>(storage, camera, microphone), services.camera);
  // The History panel shows folders the way Settings does, through the desktop's opener.
  auto history = std::make_shared<HistoryPanelManager>(storage, sendTargets);
  history->setFolderOpener([](const QString& folder, std::function<void(bool)> done) {
    DesktopOpener::open(folder, QCoreApplication::instance(), std::move(done));
  });
  services.history = std::make_shared<HistoryPanel>(history);
  auto presentDraw = makePresentDrawController(storage, shortcuts);
  services.mcpHost = std::make_shared<AppMcpHost>(
      std::make_shared<MCPServer>(std::make_shared<ToolHandler>(
          storage, recorder, std::make_shared<PresentDrawReviewOpener>(presentDraw))),
      MCPEndpoint(KeychainManager(QString::fromLatin1(MCPEndpoint::keychainService), SecretStore::shared()),
                  MCPEndpoint::defaultFilePath()));
  services.presentDraw = std::make_shared<PresentDrawShellService>(presentDraw);
  history->setPresentSessionLoader(std::make_shared<PresentDrawReopener>(presentDraw));
  // The set-up wizard: opened at the first start and by the status menu's Replay Setup.
  services.onboarding = std::make_shared<OnboardingWindowController>([&storage, &shortcuts] {
    return OnboardingDependencies::forThisApplication(storage, Clipboard::shared(), shortcuts,
                                                      PermissionProbes::shared());
  });
}

}  // namespace vm
