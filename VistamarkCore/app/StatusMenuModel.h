#pragma once
// What the status menu shows, as plain data: built afresh from a snapshot of the application's
// state each time the menu is (re)built, so the rules can be checked without a tray.
#include <QKeySequence>
#include <QString>

#include <optional>
#include <set>
#include <vector>

#include "platform/CaptureDevices.h"

namespace vm {

enum class StatusMenuAction {
  none,
  toggleRecording,
  toggleOverlay,
  togglePresentDraw,
  toggleHistory,
  openSettings,
  replaySetup,
  clearMarkers,
  selectCameraDevice,
  selectMicDevice,
  quit,
};

struct StatusMenuEntry {
  enum class Kind { item, separator, submenu };

  Kind kind = Kind::item;
  QString title;
  StatusMenuAction action = StatusMenuAction::none;
  QKeySequence shortcut;  // shown beside the title; works while the menu is open
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  std::optional<QString> deviceId;  // the device a camera or microphone item selects
  std::vector<StatusMenuEntry> children;  // of a submenu
};

struct StatusMenuState {
  bool isRecording = false;
  QString recordingAppName;
  int markerCount = 0;
  std::vector<CaptureDevice> cameras;
  std::vector<CaptureDevice> microphones;
  bool enableCamera = false;
  std::optional<QString> cameraDeviceId;
  bool enableMic = false;
  std::optional<QString> micDeviceId;
  // Actions whose part of the system is not built in yet: their items show disabled.
  std::set<StatusMenuAction> unavailable;
};

class StatusMenuModel {
 public:
  static std::vector<StatusMenuEntry> build(const StatusMenuState& state);
  static std::vector<StatusMenuEntry> cameraSubmenu(const StatusMenuState& state);
  static std::vector<StatusMenuEntry> micSubmenu(const StatusMenuState& state);
};

}  // namespace vm
