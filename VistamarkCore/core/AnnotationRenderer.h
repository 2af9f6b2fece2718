#pragma once
// The one drawing code of annotations: live overlays and canvases, baked session images and
// agent captures all draw through it.
//
// It draws into any QPainter, in the painter's y-down space. The caller decides where markup
// lands: `mapPoint` turns a model point (global points) into a drawing-space point and is called
// only with points (start, end, rectangle corners, handle positions), never with lengths;
// `scale` (drawing units per point) multiplies every length the renderer makes up: line widths,
// arrow heads, fonts, paddings, corner radii, handle dots. Live canvases pass 1; images pass
// their pixels per point. The painter's state is left as it was found.
//
// The renderer draws what it is given; callers leave out removed shapes or roles they hide.
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

#include "core/Annotation.h"

namespace vm {

class AnnotationRenderer {
 public:
  using MapPoint = std::function<QPointF(const QPointF&)>;

  AnnotationRenderer() = delete;

  // One shape, with its label tag (text shapes never get a tag).
  static void draw(QPainter& painter, const Annotation& annotation, const MapPoint& mapPoint,
                   double scale);
  // Drag handles of a selected shape and, for an image, the line to its rotate handle.
  static void drawSelectionHandles(QPainter& painter, const Annotation& annotation,
                                   const MapPoint& mapPoint, double scale);
  // One white dot ringed in blue per drawing-space point (also used for marker region corners).
  static void drawHandleDots(QPainter& painter, const std::vector<QPointF>& points, double scale);

  // Size of the shape's text in the text font at `scale`, without the plate; an empty text
  // measures 80 x 20 points. Hit tests are given this size at scale 1.
  static QSizeF textSize(const Annotation& annotation, double scale);
  // Whether text on `color` is drawn black (luma above 0.6) rather than white.
  static bool prefersDarkText(const Color& color);
  // The largest rectangle of the image's proportions centred in `rect`; `rect` itself when any
  // side of either is not positive.
  static QRectF aspectFit(QSizeF imageSize, const QRectF& rect);
  // Union of the start-end rectangles of the shapes that are not removed (line widths, heads,
  // text and tags not included); none when no such shape exists.
  static std::optional<QRectF> strokesBounds(const std::vector<Annotation>& annotations);
  // An image's size in points: pixels over its device pixel ratio.
  static QSizeF imageSizeInPoints(const QImage& image);

 private:
  static void drawArrow(QPainter& painter, const Annotation& a, QPointF s, QPointF e, double lw);
  static void drawText(QPainter& painter, const Annotation& a, const MapPoint& mapPoint,
                       double scale);
  static void drawImage(QPainter& painter, const Annotation& a, const MapPoint& mapPoint);
  static void drawLabelTag(QPainter& painter, const Annotation& a, const MapPoint& mapPoint,
                           double scale);
};

}  // namespace vm
