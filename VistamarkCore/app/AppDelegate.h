#pragma once
// The menu-bar application's delegate: prepares storage and the daily clean-up, puts the pin in
// the tray, registers the five hotkeys, starts the MCP host with its endpoint record, and quits
// in order. The person's recording is the recording workflow's: the delegate asks it what the
// menu shows. Main thread only.
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/AppServices.h"
#include "app/StatusMenuModel.h"

class QThreadPool;
class QTimer;

namespace vm {

class CaptureDeviceLists;
class CaptureDevices;
class KeyboardShortcuts;
class MainMenu;
class StatusItem;
class StorageManager;

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  // What the delegate works with. The storage, the shortcuts and the devices are required (the
  // composition root hands over the application's); no services: none is plugged in.
  struct Environment {
    StorageManager* storage = nullptr;
    AppServices* services = nullptr;
    KeyboardShortcuts* shortcuts = nullptr;
    std::shared_ptr<CaptureDevices> devices;
    // Folders whose entries come and go with the devices: the status menu's lists are read again
    // when one changes (none: only at start-up and when the menu is about to open).
    std::vector<QString> deviceFolders;
    std::function<void()> terminate;  // ends the application's run; default QCoreApplication::quit
    // How long quit waits for a running recording to finish stopping and for the MCP host's tool
    // calls under way to end.
    std::chrono::milliseconds quitBound = std::chrono::seconds(5);
    // Started in the background (by an agent's launcher): a first launch's set-up wizard waits
    // until the person first uses the application (a hotkey, a status menu entry).
    bool startedInBackground = false;
  };

  static constexpr int kMcpPreferredPort = 47600;
  static constexpr int kMcpPortRange = 50;
  static constexpr std::chrono::seconds kCleanupInterval{86400};

  explicit AppDelegate(Environment environment);
  ~AppDelegate() override;

  // The start-up sequence, once the event loop runs.
  void applicationDidFinishLaunching();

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
  // The status menu's quit: no new work is taken (recordings, tool calls), a running recording is
  // stopped, the camera and the MCP host's listener stop and the endpoint record goes; the
  // application ends once the recording has stopped and the tool calls under way have ended, or
  // once the quit's bound has passed.
  void quit();
  // After the run: whether work that quit waited for is still under way (the bound passed). The
  // process must then end without tearing down what that work uses.
  bool workStillRunning() const;
  // After the run: waits for the background work under way (the start-up recovery, the expiry
  // clean-up, one-off work on Qt's shared pool) until the quit's bound has passed, counted from
  // the quit (from now when the run ended without it). False when some is still under way then:
  // the process must end without tearing down what that work uses.
  bool waitForBackgroundWork();

  // What the status menu shows right now.
  StatusMenuState statusMenuState() const;
  void perform(const StatusMenuEntry& entry);

  StatusItem* statusItem() const { return statusItem_.get(); }
  QTimer* cleanupTimer() const { return cleanupTimer_; }
  bool hasMcpHost() const { return mcpHostRunning_; }

 private:
  AppServices& services() const { return *services_; }
  void runCleanup();
  // Runs `work` on the delegate's low-priority chores thread (`app-cleanup`, nice 10), one at a time.
  void startChore(std::function<void()> work);
  void installMainMenu();
  void setupMenuBar();
  void setupHotkeys();
  // Combinations another application holds: a notice once at start-up, and the icon's tooltip for
  // as long as any is taken.
  void tellUnavailableHotkeys();
  void updateHotkeyToolTip();
  void startMCPHost();
  // The pin or the red record glyph, after the workflow's state; also rebuilds the status menu.
  void updateMenuBarIcon();
  // Ends the application once nothing quit waits for runs any more; checks again shortly if some
  // does, until the bound has passed.
  void finishQuitWhenIdle();
  // The person used the application: a set-up wizard that waited for them opens now, or, when
  // what they asked for covers the screens (annotate, present, the recording's picker and the
  // recording itself), once that has ended. One window in front, with the keys.
  void personReachedApp();
  // Whether the person is in a mode that takes the whole screen or its capture.
  bool personIsInScreenMode() const;
  void showWaitingWizard();
  void finishQuit();

  StorageManager* storage_;
  AppServices noServices_;
  AppServices* services_;
  KeyboardShortcuts* shortcuts_;
  std::shared_ptr<CaptureDevices> devices_;
  std::vector<QString> deviceFolders_;
  std::function<void()> terminate_;
  std::chrono::milliseconds quitBound_;

  std::unique_ptr<StatusItem> statusItem_;
  std::unique_ptr<MainMenu> mainMenu_;
  // The menu's camera and microphone lists, read off the main thread.
  std::unique_ptr<CaptureDeviceLists> deviceLists_;
  QTimer* cleanupTimer_ = nullptr;
  QTimer* quitCheck_ = nullptr;
  QTimer* screenModeCheck_ = nullptr;
  bool startedInBackground_ = false;
  bool wizardWaitsForPerson_ = false;
  bool mcpHostRunning_ = false;
  bool quitting_ = false;
  bool quitStepsDone_ = false;
  bool recordingStopPending_ = false;
  bool quitBoundPassed_ = false;
  bool terminated_ = false;
  std::optional<std::chrono::steady_clock::time_point> quitStartedAt_;
  // Start-up recovery and expiry clean-up: nothing waits for them but the end of the run.
  std::unique_ptr<QThreadPool> chores_;
};

}  // namespace vm
