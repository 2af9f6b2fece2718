#pragma once
// The window server's view of on-screen windows: cheap, front to back, no per-application detail.
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vm {

struct WindowServerEntry {
  int64_t windowId = 0;
  int32_t pid = 0;                    // 0 when the owner cannot be told
  std::optional<QString> ownerName;   // application name (WM_CLASS class on X11)
  std::optional<QString> title;
  QRectF bounds;                      // global points
  // 0 for the windows of applications; the desktop's own furniture (panels and docks, menus,
  // notifications) sits above.
  int layer = 0;

  static constexpr int kPanelLayer = 20;
  static constexpr int kPopUpLayer = 100;
};

class WindowServer {
 public:
  virtual ~WindowServer() = default;
  // On-screen windows, front-most first; desktop windows are left out.
  virtual std::vector<WindowServerEntry> onScreenWindows() const = 0;
  // Current bounds of one window; nothing when it does not exist.
  virtual std::optional<QRectF> windowBounds(uint32_t windowId) const = 0;

  static std::shared_ptr<WindowServer> shared();
  static void setShared(std::shared_ptr<WindowServer> server);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<WindowServer>()> factory);
};

}  // namespace vm
