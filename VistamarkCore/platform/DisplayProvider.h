#pragma once
// The connected displays. Frames are global points: origin at the top-left of the primary
// display, y growing down. On X11 one point is one pixel times the display's scale factor.
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vm {

struct PlatformDisplay {
  uint32_t id = 0;         // RandR output id on X11
  QRectF frame;            // global points
  QSize pixelSize;         // native pixels
  double scaleFactor = 1;  // pixels per point
  QString name;            // connector name ("HDMI-1"), for logs
};

class DisplayProvider {
 public:
  virtual ~DisplayProvider() = default;
  // Primary display first, the others in a stable order. Empty when no display is reachable.
  virtual std::vector<PlatformDisplay> displays() const = 0;

  static std::shared_ptr<DisplayProvider> shared();
  static void setShared(std::shared_ptr<DisplayProvider> provider);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<DisplayProvider>()> factory);
};

}  // namespace vm
