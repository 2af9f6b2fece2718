#pragma once
// Which windows of other applications are on screen, where, on which display, and under which
// id they can be captured; lookup by application name and activation.
#include <QRectF>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vm {

struct WindowInfo {
  QString appName;
  QString windowTitle;
  int32_t pid = 0;
  int64_t windowId = 0;
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t displayId = 0;
  QString displayBounds;

  // The ten keys in their fixed order.
  nlohmann::ordered_json toJson() const;
  // Requires all ten keys with the right types; other keys are ignored.
  static std::optional<WindowInfo> fromJson(const nlohmann::json& json);
  bool operator==(const WindowInfo&) const = default;
};

struct ActivateResult {
  bool success = false;
  QString message;
};

class WindowDiscovery {
 public:
  // On-screen windows of other applications, front to back (window server order).
  static std::vector<WindowInfo> listWindowsByZOrder();
  // Windows of all regular applications, each matched to its window-server id.
  static std::vector<WindowInfo> listWindows();
  // listWindows() narrowed to applications whose name contains `appName`, ignoring case.
  static std::vector<WindowInfo> findWindows(const QString& appName);
  // Activates the first regular application whose name contains `appName` and raises its windows.
  static ActivateResult activateWindow(const QString& appName);
  // Current bounds of one window; nothing for an unknown id or one outside 32 bits.
  static std::optional<QRectF> bounds(int64_t windowId);
  // Frame of a window in listWindowsByZOrder(); nothing when it is not on screen.
  static std::optional<QRectF> onScreenFrame(int64_t windowId);
  // Display holding most of a rectangle: (display id, "x,y,w,h"), or (0, "unknown").
  static std::pair<int64_t, QString> findDisplay(const QRectF& rect);
};

}  // namespace vm
