#pragma once
// Tells when one window of another application moves or changes size, from the window server's
// own notifications, so that whatever follows it (the camera bubble, the recording border) need
// not re-read the window list many times a second. Handlers run on the main thread.
#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>

namespace vm {

// Watching goes on while the watch lives.
class WindowWatch {
 public:
  virtual ~WindowWatch() = default;
};

class WindowWatcher {
 public:
  // Called with the window's bounds in global points after it moved or changed size.
  using Handler = std::function<void(const QRectF& bounds)>;

  virtual ~WindowWatcher() = default;
  // Starts watching `windowId`; null when it cannot be watched (no such window, no display).
  // Create and destroy watches on the main thread.
  virtual std::unique_ptr<WindowWatch> watch(int64_t windowId, Handler moved) = 0;

  static std::shared_ptr<WindowWatcher> shared();
  static void setShared(std::shared_ptr<WindowWatcher> watcher);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<WindowWatcher>()> factory);
};

}  // namespace vm
