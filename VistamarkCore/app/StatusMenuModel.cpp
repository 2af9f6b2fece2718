/*
 * Turns a snapshot of the application's state into the ordered entries of the status menu, as data
 * with no widget involved. build() lays out the menu from top to bottom and asks the two submenu
 * functions for the device rows, while small helpers fill in single entries. Nothing is kept
 * between calls, so a changed state shows only once the caller builds again. StatusItem turns the
 * entries into menu actions and passes the chosen entry back whole, with its action and device id.
 */
#include "app/StatusMenuModel.h"

#include "core/PlatformStrings.h"

namespace vm {
namespace {

StatusMenuEntry separator() {
  StatusMenuEntry entry;
  entry.kind = StatusMenuEntry::Kind::separator;
  return entry;
}

StatusMenuEntry item(const QString& title, StatusMenuAction action, const StatusMenuState& state,
                     QKeySequence shortcut = {}) {
  StatusMenuEntry entry;
  entry.title = title;
  entry.action = action;
  entry.shortcut = shortcut;
  // An item without an action is a mere label and so disabled; any other is disabled only while
  // its action is listed as unavailable.
  entry.enabled = action != StatusMenuAction::none && !state.unavailable.count(action);
  return entry;
}

// "Annotate Screen" + " (Super+Ctrl+P)": the texts name the default hotkeys and stay fixed when
// the person records other ones.
QString withHotkey(const QString& title, const char* key) {
  // The hint is part of the title, not the entry's shortcut, so the open menu's own key handling
  // does not react to it.
  return title + QLatin1Char(' ') + PlatformStrings::globalHotkeyMenuHint(QLatin1String(key));
}

// The "None" row carries the same action as the device rows; its missing device id tells it apart.
StatusMenuEntry deviceChoice(const QString& title, StatusMenuAction action,
                             std::optional<QString> deviceId, bool checked) {
  StatusMenuEntry entry;
  entry.title = title;
  entry.action = action;
  entry.checkable = true;
  entry.checked = checked;
  entry.deviceId = std::move(deviceId);
  return entry;
}

}  // namespace

std::vector<StatusMenuEntry> StatusMenuModel::cameraSubmenu(const StatusMenuState& state) {
  const auto action = StatusMenuAction::selectCameraDevice;
  std::vector<StatusMenuEntry> entries;
  entries.push_back(deviceChoice(QStringLiteral("None"), action, std::nullopt, !state.enableCamera));
  entries.push_back(separator());
  // A stored id that matches no listed camera leaves every row unchecked. While the camera is off
  // only "None" is checked, whatever id is stored.
  for (const CaptureDevice& camera : state.cameras) {
    // Without a stored choice the front camera is the one in use.
    bool chosen = state.cameraDeviceId ? *state.cameraDeviceId == camera.uniqueId
                                       : camera.position == CaptureDevice::Position::front;
    entries.push_back(
        deviceChoice(camera.localizedName, action, camera.uniqueId, state.enableCamera && chosen));
  }
  return entries;
}

std::vector<StatusMenuEntry> StatusMenuModel::micSubmenu(const StatusMenuState& state) {
  const auto action = StatusMenuAction::selectMicDevice;
  std::vector<StatusMenuEntry> entries;
  entries.push_back(deviceChoice(QStringLiteral("None"), action, std::nullopt, !state.enableMic));
  entries.push_back(separator());
  for (const CaptureDevice& mic : state.microphones) {
    // Without a stored choice every microphone reads as chosen: the system default is in use.
    bool chosen = !state.micDeviceId || *state.micDeviceId == mic.uniqueId;
    entries.push_back(deviceChoice(mic.localizedName, action, mic.uniqueId, state.enableMic && chosen));
  }
  return entries;
}

std::vector<StatusMenuEntry> StatusMenuModel::build(const StatusMenuState& state) {
  using A = StatusMenuAction;
  std::vector<StatusMenuEntry> menu;
  // Both branches use the same toggle action. With the label "Full Screen" the title reads "Stop
  // Recording Full Screen" plus the hotkey hint.
  if (state.isRecording) {
    menu.push_back(item(withHotkey(QStringLiteral("Stop Recording ") + state.recordingAppName, "R"),
                        A::toggleRecording, state));
    menu.push_back(separator());
  } else {
    menu.push_back(item(withHotkey(QStringLiteral("Record Screen"), "R"), A::toggleRecording, state));
  }
  menu.push_back(item(withHotkey(QStringLiteral("Annotate Screen"), "P"), A::toggleOverlay, state));
  menu.push_back(item(withHotkey(QStringLiteral("Present / Draw"), "D"), A::togglePresentDraw, state));
  menu.push_back(
      item(withHotkey(QStringLiteral("Screenshot History"), "H"), A::toggleHistory, state));
  menu.push_back(separator());

  StatusMenuEntry camera;
  camera.kind = StatusMenuEntry::Kind::submenu;
  camera.title = QStringLiteral("Camera");
  camera.children = cameraSubmenu(state);
  menu.push_back(camera);
  StatusMenuEntry mic;
  mic.kind = StatusMenuEntry::Kind::submenu;
  mic.title = QStringLiteral("Mic");
  mic.children = micSubmenu(state);
  menu.push_back(mic);
  menu.push_back(separator());

  // StatusItem compares pressed keys with this sequence while the menu is open, so changing it
  // changes the working key as well as the text.
  menu.push_back(item(QStringLiteral("Settings..."), A::openSettings, state,
                      QKeySequence(Qt::CTRL | Qt::Key_Comma)));
  menu.push_back(item(QStringLiteral("Replay Setup\u2026"), A::replaySetup, state));
  menu.push_back(separator());

  // The group brings its own separator, so with no markers none is doubled. Three markers give a
  // disabled "3 marker(s) active" above the clearing item.
  if (state.markerCount >= 1) {
    menu.push_back(item(QString::number(state.markerCount) + QStringLiteral(" marker(s) active"),
                        A::none, state));
    menu.push_back(item(QStringLiteral("Clear Markers"), A::clearMarkers, state));
    menu.push_back(separator());
  }
  menu.push_back(item(QStringLiteral("Quit Glimmerpad"), A::quit, state,
                      QKeySequence(Qt::CTRL | Qt::Key_Q)));
  return menu;
}

}  // namespace vm
