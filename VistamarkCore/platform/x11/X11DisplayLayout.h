#pragma once
// Where the displays sit in the root window, and the one conversion between root pixels and
// global points: the primary display's top-left corner is the origin, one point is `scale` pixels.
#include <QRect>
#include <QRectF>

#include <optional>
#include <vector>

#include "platform/DisplayProvider.h"
#include "platform/x11/X11Connection.h"

namespace vm {

struct X11Display {
  PlatformDisplay info;
  QRect rootPixels;  // the display's area in root-window pixels
};

class X11DisplayLayout {
 public:
  // Reads RandR (monitors, else outputs with a CRTC); without any, one display covering the root.
  static X11DisplayLayout read(X11Session& session);

  const std::vector<X11Display>& displays() const { return displays_; }
  const X11Display* find(uint32_t displayId) const;
  double scale() const { return scale_; }
  QRect rootRect() const { return rootRect_; }

  QRectF toPoints(const QRect& rootPixels) const;
  // Root pixels covered by a rectangle in global points (edges rounded to whole pixels).
  QRect toRootPixels(const QRectF& points) const;

  // Pixels per point: the screen's device pixel ratio as Qt computes it on X11
  // (Xft.dpi / 96, times QT_SCALE_FACTOR), never below 1.
  static double scaleFromResources(const QByteArray& resourceManager);

 private:
  std::vector<X11Display> displays_;
  QPoint origin_;
  double scale_ = 1;
  QRect rootRect_;
};

}  // namespace vm
