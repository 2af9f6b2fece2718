#include "AvailableServices.h"

#include "AppMcpHost.h"
#include "agent/MCPServer.h"
#include "agent/ToolHandler.h"
#include "platform/SecretStore.h"
#include "recording/ScreenRecorder.h"

#include <QCoreApplication>

#include "annotate/MarkerManager.h"
#include "annotate/OverlayController.h"
#include "app/AppServices.h"
#include "core/KeyboardShortcuts.h"
#include "core/SendTargets.h"
#include "settings/SettingsManager.h"
#include "settings/SettingsPrompts.h"

namespace vm {
namespace {

class SharedSendTargetTracking : public SendTargetTracking {
 public:
  void startTracking() override { SendTargets::shared().startTracking(); }
};

class SharedMarkerState : public MarkerService {
 public:
  int markerCount() const override { return int(MarkerManager::shared().markers().size()); }
  void clearAll() override { MarkerManager::shared().clearAll(); }
  void restoreImageMode() override { MarkerManager::shared().restoreImageMode(); }
  void setMarkersChangedHandler(std::function<void()> changed) override {
    QObject::connect(&MarkerManager::shared(), &MarkerManager::markersChanged, &MarkerManager::shared(),
                     [changed] {
                       if (changed) changed();
                     });
  }
};

}  // namespace

// One line per part: a part that is missing here keeps its start-up step skipped and its menu
// item disabled.
void plugInAvailableServices(AppServices& services) {
  services.sendTargets = std::make_shared<SharedSendTargetTracking>();
  services.markers = std::make_shared<SharedMarkerState>();
  services.overlay = OverlayController::sharedPointer();
  services.settings = std::make_shared<SettingsManager>(&SettingsDependencies::forThisApplication,
                                                        std::make_shared<DialogSettingsPrompts>(),
                                                        KeyboardShortcuts::shared());
  // The app's one recorder: the agent's recording tools use it, and so will the person's
  // recording workflow. A recording still running at quit is stopped while the desktop can
  // still be reached, so its folder gets its end frame and manifest.
  auto recorder = std::make_shared<ScreenRecorder>();
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [recorder] {
    try {
      if (recorder->isRecording()) recorder->stopRecording();
    } catch (const std::exception&) {
      // Stopped by someone else meanwhile.
    }
  });
  services.mcpHost = std::make_shared<AppMcpHost>(
      std::make_shared<MCPServer>(std::make_shared<ToolHandler>(recorder)),
      MCPEndpoint(KeychainManager(QString::fromLatin1(MCPEndpoint::keychainService), SecretStore::shared()),
                  MCPEndpoint::defaultFilePath()));
}

}  // namespace vm
