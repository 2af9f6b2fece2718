#pragma once
// Tells when another application becomes the active one (the window manager's active window
// changed). Handlers run on the main thread.
#include <cstdint>
#include <functional>
#include <memory>

namespace vm {

class ActivationMonitor {
 public:
  // Called with the process that owns the newly active window.
  using Handler = std::function<void(int32_t pid)>;

  virtual ~ActivationMonitor() = default;
  // Starts watching on first use. Returns an id for unsubscribe().
  virtual int subscribe(Handler handler) = 0;
  virtual void unsubscribe(int id) = 0;

  static std::shared_ptr<ActivationMonitor> shared();
  static void setShared(std::shared_ptr<ActivationMonitor> monitor);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<ActivationMonitor>()> factory);
};

}  // namespace vm
