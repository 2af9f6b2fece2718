#pragma once
// Running applications and their windows with roles: our stand-in for the workspace and the
// accessibility tree. Slower than WindowServer; used to list, activate and raise windows.
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vm {

struct RunningApplication {
  int32_t pid = 0;
  std::optional<QString> name;  // localized name; WM_CLASS class on X11
  bool regular = false;         // owns a normal, managed window shown in the taskbar
  QString appId;                // freedesktop application id, else WM_CLASS class in lower case
};

// One window of an application as the accessibility tree would describe it.
// Roles and subroles keep the names the rest of the system tests for: role "AXWindow";
// subrole "AXStandardWindow", "AXDialog", or "AXFloatingWindow" / "AXSystemFloatingWindow" for
// utility, toolbar, splash, dock and notification windows.
struct AppWindow {
  uint32_t windowId = 0;
  std::optional<QString> role;
  std::optional<QString> subrole;
  std::optional<QString> title;
  std::optional<QPointF> position;  // global points
  std::optional<QSizeF> size;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  // In a stable order (the order the applications first mapped a window).
  virtual std::vector<RunningApplication> runningApplications() const = 0;
  // Windows of one application, in its own order (front-most first).
  virtual std::vector<AppWindow> windows(int32_t pid) const = 0;
  // Asks the window manager to activate the application. Returns whether the request was sent.
  virtual bool activate(int32_t pid) = 0;
  // Makes the application the front-most one (focus to its top window).
  virtual bool setFrontmost(int32_t pid) = 0;
  // Raises one window above the others; returns after the server has seen the request.
  virtual bool raise(const AppWindow& window) = 0;
  // The application that owns the focused window, if any.
  virtual std::optional<int32_t> frontmostPid() const = 0;

  static std::shared_ptr<Workspace> shared();
  static void setShared(std::shared_ptr<Workspace> workspace);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<Workspace>()> factory);
};

}  // namespace vm
