#pragma once
// What a recording samples: one window of another application, one whole display, or a
// rectangle of the desktop in global points. Made by the target picker and by the agent's start
// tool (through the window lookup).
#include <QRectF>
#include <QString>

#include <cstdint>

namespace vm {

struct RecordingTarget {
  enum class Kind { window, fullScreen, region };

  Kind kind = Kind::window;
  QString appName;        // window: the application's name
  int64_t windowId = 0;   // window: the window-server id
  uint32_t displayId = 0; // fullScreen, region (the recorder does not use it for a region)
  QRectF rect;            // region: global points

  static RecordingTarget window(const QString& appName, int64_t windowId) {
    return {Kind::window, appName, windowId, 0, {}};
  }
  static RecordingTarget fullScreen(uint32_t displayId) {
    return {Kind::fullScreen, {}, 0, displayId, {}};
  }
  static RecordingTarget region(const QRectF& rect, uint32_t displayId) {
    return {Kind::region, {}, 0, displayId, rect};
  }
};

}  // namespace vm
