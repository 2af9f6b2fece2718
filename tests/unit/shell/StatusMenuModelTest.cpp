/*
 * Builds the status menu and its camera and microphone submenus from hand-made states and compares
 * them with the expected entries. The model turns a plain state value into a list of entries, so
 * the tests need no real menu or device. Layout checks go through a text rendering that shows
 * titles, separators and marks in order, which lets one string list express a whole menu. Actions,
 * shortcuts and device ids do not appear in that text and are checked on the entries themselves.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "app/StatusMenuModel.h"

namespace vm {
namespace {

using A = StatusMenuAction;

// One line per entry: the title ("---" for a separator), then marks for disabled and checked.
QStringList render(const std::vector<StatusMenuEntry>& entries) {
  QStringList lines;
  for (const StatusMenuEntry& e : entries) {
    if (e.kind == StatusMenuEntry::Kind::separator) {
      lines << QStringLiteral("---");
      continue;
    }
    // Marks are appended in a fixed order, so a disabled and checked submenu would read "Title >
    // [disabled] [x]"; expected strings must keep to it.
    QString line = e.title;
    if (e.kind == StatusMenuEntry::Kind::submenu) line += QStringLiteral(" >");
    if (!e.enabled) line += QStringLiteral(" [disabled]");
    if (e.checked) line += QStringLiteral(" [x]");
    lines << line;
  }
  return lines;
}

// Returns the first entry with exactly this title, or null. The pointer refers into the vector, so
// it can be used only while that vector is alive and unchanged.
const StatusMenuEntry* find(const std::vector<StatusMenuEntry>& entries, const QString& title) {
  for (const auto& e : entries) {
    if (e.title == title) return &e;
  }
  return nullptr;
}

CaptureDevice device(const char* name, const char* id,
                     CaptureDevice::Position position = CaptureDevice::Position::unspecified) {
  return {QString::fromUtf8(name), QString::fromUtf8(id), position};
}

TEST(StatusMenuModel, MainMenuFollowsRecordingAndMarkerState) {
  struct Case {
    const char* name;
    StatusMenuState state;
    QStringList expected;
  };
  StatusMenuState idle;
  StatusMenuState recording;
  recording.isRecording = true;
  recording.recordingAppName = QStringLiteral("Editor");
  StatusMenuState twoMarkers;
  twoMarkers.markerCount = 2;
  StatusMenuState oneMarker;
  oneMarker.markerCount = 1;

  // The part that is the same in every case, ending in a separator. A recording adds a separator
  // of its own after the stop item, and markers add a group with its own separator between this
  // part and Quit; with no markers that group is absent altogether.
  const QStringList middle = {
      "Annotate Screen (Super+Ctrl+P)", "Present / Draw (Super+Ctrl+D)",
      "Screenshot History (Super+Ctrl+H)", "---", "Camera >", "Mic >", "---", "Settings...",
      "Replay Setup\u2026", "---"};
  const std::vector<Case> cases = {
      {"idle", idle, QStringList{"Record Screen (Super+Ctrl+R)"} + middle + QStringList{"Quit Glimmerpad"}},
      {"recording Editor", recording,
       QStringList{"Stop Recording Editor (Super+Ctrl+R)", "---"} + middle +
           QStringList{"Quit Glimmerpad"}},
      {"two markers", twoMarkers,
       QStringList{"Record Screen (Super+Ctrl+R)"} + middle +
           QStringList{"2 marker(s) active [disabled]", "Clear Markers", "---", "Quit Glimmerpad"}},
      {"one marker still reads (s)", oneMarker,
       QStringList{"Record Screen (Super+Ctrl+R)"} + middle +
           QStringList{"1 marker(s) active [disabled]", "Clear Markers", "---", "Quit Glimmerpad"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(StatusMenuModel::build(c.state)), c.expected) << c.name;
  }
}

TEST(StatusMenuModel, ItemsRunTheirActionsAndShowTheirKeys) {
  auto menu = StatusMenuModel::build(StatusMenuState{});
  struct Expectation {
    QString title;
    A action;
    QKeySequence shortcut;
  };
  // The Super+Ctrl combinations are part of the title text and leave the shortcut empty; Settings
  // and Quit carry a real key sequence instead.
  const std::vector<Expectation> expectations = {
      {"Record Screen (Super+Ctrl+R)", A::toggleRecording, {}},
      {"Annotate Screen (Super+Ctrl+P)", A::toggleOverlay, {}},
      {"Present / Draw (Super+Ctrl+D)", A::togglePresentDraw, {}},
      {"Screenshot History (Super+Ctrl+H)", A::toggleHistory, {}},
      {"Settings...", A::openSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
      {"Replay Setup\u2026", A::replaySetup, {}},
      {"Quit Glimmerpad", A::quit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
  };
  for (const auto& x : expectations) {
    const StatusMenuEntry* e = find(menu, x.title);
    // Stops the test when the title is not found, as the checks below read through the pointer.
    ASSERT_TRUE(e) << x.title.toStdString();
    EXPECT_EQ(e->action, x.action) << x.title.toStdString();
    EXPECT_EQ(e->shortcut, x.shortcut) << x.title.toStdString();
    EXPECT_TRUE(e->enabled) << x.title.toStdString();
  }
  StatusMenuState markers;
  markers.markerCount = 3;
  EXPECT_EQ(find(StatusMenuModel::build(markers), "Clear Markers")->action, A::clearMarkers);
}

TEST(StatusMenuModel, ItemsOfPartsNotBuiltInShowDisabled) {
  StatusMenuState state;
  state.markerCount = 1;
  // Quit is left out of the set and stays enabled. The marker count line is disabled even when
  // nothing is unavailable; a count of 1 is needed here so that Clear Markers appears and can be
  // checked too.
  state.unavailable = {A::toggleRecording, A::toggleOverlay, A::togglePresentDraw,
                       A::toggleHistory,   A::openSettings,  A::replaySetup, A::clearMarkers};
  QStringList lines = render(StatusMenuModel::build(state));
  EXPECT_EQ(lines, (QStringList{"Record Screen (Super+Ctrl+R) [disabled]",
                                "Annotate Screen (Super+Ctrl+P) [disabled]",
                                "Present / Draw (Super+Ctrl+D) [disabled]",
                                "Screenshot History (Super+Ctrl+H) [disabled]", "---", "Camera >",
                                "Mic >", "---", "Settings... [disabled]",
                                "Replay Setup\u2026 [disabled]", "---",
                                "1 marker(s) active [disabled]", "Clear Markers [disabled]", "---",
                                "Quit Glimmerpad"}));
}

TEST(StatusMenuModel, CameraSubmenuMarksTheChosenCamera) {
  const std::vector<CaptureDevice> cameras = {
      device("Front Cam", "front-1", CaptureDevice::Position::front),
      device("USB Cam", "usb-1"),
  };
  struct Case {
    const char* name;
    bool enabled;
    std::optional<QString> storedId;
    std::vector<CaptureDevice> cameras;
    QStringList expected;
  };
  // With the camera off, None is marked even if an id is stored. With it on, a stored id has to
  // match a device, and one that matches none leaves everything unmarked, None included; with no
  // stored id the front camera is marked.
  const std::vector<Case> cases = {
      {"no devices", false, std::nullopt, {}, {"None [x]", "---"}},
      {"camera off", false, QString("usb-1"), cameras, {"None [x]", "---", "Front Cam", "USB Cam"}},
      {"on, nothing stored: front only", true, std::nullopt, cameras,
       {"None", "---", "Front Cam [x]", "USB Cam"}},
      {"on, external stored", true, QString("usb-1"), cameras,
       {"None", "---", "Front Cam", "USB Cam [x]"}},
      {"on, stored device gone: nothing marked", true, QString("gone"), cameras,
       {"None", "---", "Front Cam", "USB Cam"}},
  };
  for (const Case& c : cases) {
    StatusMenuState state;
    state.enableCamera = c.enabled;
    state.cameraDeviceId = c.storedId;
    state.cameras = c.cameras;
    auto submenu = StatusMenuModel::cameraSubmenu(state);
    EXPECT_EQ(render(submenu), c.expected) << c.name;
    for (const auto& e : submenu) {
      // The separator after None has no device to select, so only items are checked.
      if (e.kind != StatusMenuEntry::Kind::item) continue;
      EXPECT_EQ(e.action, A::selectCameraDevice) << c.name;
      EXPECT_TRUE(e.checkable && e.enabled) << c.name;
    }
  }
  StatusMenuState state;
  state.cameras = cameras;
  auto submenu = StatusMenuModel::cameraSubmenu(state);
  EXPECT_EQ(submenu[0].deviceId, std::nullopt) << "None selects no device";
  // Index 0 is None, 1 the separator, 2 Front Cam and 3 USB Cam.
  EXPECT_EQ(submenu[3].deviceId, QString("usb-1"));
}

TEST(StatusMenuModel, MicSubmenuMarksEveryMicrophoneWhenNoneIsStored) {
  const std::vector<CaptureDevice> mics = {device("Built-in", "mic-a"), device("Headset", "mic-b")};
  struct Case {
    const char* name;
    bool enabled;
    std::optional<QString> storedId;
    QStringList expected;
  };
  // Unlike the camera list, a missing choice marks every microphone: with two devices both get [x]
  // and None does not. A stored id narrows this to its match, so "mic-b" marks Headset alone and
  // "gone" marks nothing.
  const std::vector<Case> cases = {
      {"off", false, std::nullopt, {"None [x]", "---", "Built-in", "Headset"}},
      {"on, nothing stored: all marked", true, std::nullopt,
       {"None", "---", "Built-in [x]", "Headset [x]"}},
      {"on, headset stored", true, QString("mic-b"), {"None", "---", "Built-in", "Headset [x]"}},
      {"on, stored device gone", true, QString("gone"), {"None", "---", "Built-in", "Headset"}},
  };
  for (const Case& c : cases) {
    StatusMenuState state;
    state.enableMic = c.enabled;
    state.micDeviceId = c.storedId;
    state.microphones = mics;
    EXPECT_EQ(render(StatusMenuModel::micSubmenu(state)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vm
