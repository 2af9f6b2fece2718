#pragma once
// Bakes the numbered regions and the markup into one display capture: the annotated display
// image of a snapshot session. Pure drawing on a QImage; safe on any thread.
#include <QImage>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

#include "annotate/Marker.h"
#include "core/Annotation.h"

namespace vm {

class DisplayRendering {
 public:
  DisplayRendering() = delete;

  // The spotlight blur: the image blurred everywhere but in the clear rectangles (image points,
  // bottom-left origin). Returns the input itself when it could not blur.
  using Blur = std::function<QImage(const QImage&, const std::vector<QRectF>&, double)>;

  struct Options {
    bool spotlight = false;
    double spotlightSigma = 18.0;
    Blur blur;  // SpotlightBlur::blurOutside when empty
  };

  enum class Failure {
    blurFailed,      // spotlight mode, but the background could not be blurred
    encodingFailed,  // no canvas could be made for the drawing
  };

  struct Result {
    QImage image;  // null on failure
    std::optional<Failure> failure;
  };

  // `scaleX` and `scaleY` are image pixels per point (image size over display size). Regions
  // are drawn in the given order, each complete before the next, then the markup shapes.
  static Result renderAnnotationsOnDisplay(const QImage& image, const QRectF& displayBounds,
                                           const std::vector<Marker>& markers,
                                           const std::vector<Annotation>& annotations,
                                           double scaleX, double scaleY, const Options& options);
};

}  // namespace vm
