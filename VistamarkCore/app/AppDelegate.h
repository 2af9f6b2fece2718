#pragma once
// The menu-bar application's delegate: prepares storage and the daily clean-up, puts the pin in
// the tray, registers the five hotkeys, starts the MCP host with its endpoint record, and quits
// in order. It carries the person's recording state, which the recording workflow writes.
// Main thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/AppServices.h"
#include "app/StatusMenuModel.h"

class QTimer;

namespace vm {

class CaptureDevices;
class KeyboardShortcuts;
class MainMenu;
class StatusItem;
class StorageManager;

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  // What the delegate works with; empty fields mean the application's shared instances (no
  // services: none is plugged in).
  struct Environment {
    StorageManager* storage = nullptr;
    AppServices* services = nullptr;
    KeyboardShortcuts* shortcuts = nullptr;
    std::shared_ptr<CaptureDevices> devices;
    std::function<void()> terminate;  // ends the application's run; default QCoreApplication::quit
    // How long quit waits for a running recording to finish stopping.
    std::chrono::milliseconds recordingStopBound = std::chrono::seconds(5);
    // Started in the background (by an agent's launcher): a first launch's set-up wizard waits
    // until the person first uses the application (a hotkey, a status menu entry).
    bool startedInBackground = false;
  };

  static constexpr int kMcpPreferredPort = 47600;
  static constexpr int kMcpPortRange = 50;
  static constexpr std::chrono::seconds kCleanupInterval{86400};

  AppDelegate();
  explicit AppDelegate(Environment environment);
  ~AppDelegate() override;

  // The start-up sequence, once the event loop runs.
  void applicationDidFinishLaunching();

  // --- the person's recording, written by the recording workflow ---
  QPointer<QWidget> recordingIndicator;
  bool isRecording = false;
  bool isStartingRecording = false;
  QString recordingAppName;  // an application name, "Full Screen" or a region label
  QPointer<QWidget> recordingBorder;
  QPointer<QWidget> cameraBubble;
  std::vector<QPointer<QWidget>> recordingDimWindows;

  // The pin or the red record glyph, after `isRecording`; the recording workflow calls this when a
  // recording starts and when it stops. Also rebuilds the status menu.
  void updateMenuBarIcon();

  // --- actions of the status menu and the hotkeys ---
  void toggleRecording();
  void toggleOverlay();
  void togglePresentDraw();
  void togglePresentMode();
  void toggleHistory();
  void openSettings();
  void replaySetup();
  void clearMarkers();
  void selectCameraDevice(const std::optional<QString>& deviceId);  // nothing: "None"
  void selectMicDevice(const std::optional<QString>& deviceId);
  // The status menu's quit: stop a running recording, stop the camera and the MCP host, remove
  // the endpoint record, then end the application once the recording has stopped (bounded).
  void quit();

  // What the status menu shows right now.
  StatusMenuState statusMenuState() const;
  void perform(const StatusMenuEntry& entry);

  StatusItem* statusItem() const { return statusItem_.get(); }
  QTimer* cleanupTimer() const { return cleanupTimer_; }
  bool hasMcpHost() const { return mcpHostRunning_; }

 private:
  AppServices& services() const { return *services_; }
  void runCleanup();
  void installMainMenu();
  void setupMenuBar();
  void setupHotkeys();
  // Combinations another application holds: a notice once at start-up, and the icon's tooltip for
  // as long as any is taken.
  void tellUnavailableHotkeys();
  void updateHotkeyToolTip();
  void startMCPHost();
  // The person used the application: a set-up wizard that waited for them opens now.
  void personReachedApp();
  void finishQuit();

  StorageManager* storage_;
  AppServices noServices_;
  AppServices* services_;
  KeyboardShortcuts* shortcuts_;
  std::shared_ptr<CaptureDevices> devices_;
  std::function<void()> terminate_;
  std::chrono::milliseconds recordingStopBound_;

  std::unique_ptr<StatusItem> statusItem_;
  std::unique_ptr<MainMenu> mainMenu_;
  QTimer* cleanupTimer_ = nullptr;
  bool startedInBackground_ = false;
  bool wizardWaitsForPerson_ = false;
  bool mcpHostRunning_ = false;
  bool quitting_ = false;
  bool quitStepsDone_ = false;
  bool recordingStopPending_ = false;
  bool terminated_ = false;
};

}  // namespace vm
