#pragma once
// Whether a compositing manager runs, so windows can be translucent. Without one, every pixel a
// window leaves transparent shows as black, and windows must draw an opaque form instead.
#include <functional>
#include <memory>

namespace vm {

class CompositorInfo {
 public:
  virtual ~CompositorInfo() = default;
  // Asked afresh on each call: a compositor may start or stop at any time.
  virtual bool isCompositing() const = 0;

  static std::shared_ptr<CompositorInfo> shared();
  static void setShared(std::shared_ptr<CompositorInfo> info);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<CompositorInfo>()> factory);
};

}  // namespace vm
