#pragma once
// The content of one present-and-draw canvas: draws every mark of the shared model that lies on
// its screen and turns the person's mouse input into marks: selecting, moving, reshaping through
// handles, dragging out new shapes, placing text through a small field and placing a picked
// image. Marks are in global points; the view covers `displayFrame` and converts.
//
// A press always counts, also while the text field is open: the field floats inside the canvas
// (InlinePopover), so the press that closes it goes on to select or draw.
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

#include "widgets/AnnotationTextPopover.h"
#include "core/Annotation.h"

namespace vm {

class PresentDrawController;

class PresentCanvasView : public QWidget {
  Q_OBJECT

 public:
  // Within this many points of a mark a click hits it; handles answer within kHandleTolerance.
  static constexpr double kHitTolerance = 8;
  static constexpr double kHandleTolerance = 12;
  // A drag no longer than this leaves no mark.
  static constexpr double kMinimumDragLength = 5;

  PresentCanvasView(const QRectF& displayFrame, PresentDrawController& controller,
                    QWidget* parent);

  QPointF toGlobal(QPointF viewPoint) const { return viewPoint + displayFrame_.topLeft(); }
  QPointF fromGlobal(QPointF globalPoint) const { return globalPoint - displayFrame_.topLeft(); }
  const std::optional<Annotation>& draft() const { return draft_; }
  AnnotationTextPopover* activeTextPopover() const { return activeTextPopover_; }

  // The visible marks, the draft and the selection's handles in view coordinates.
  void paintMarks(QPainter& painter) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The topmost visible mark within the hit tolerance of a global point.
  std::optional<Annotation> annotationAtScreenPoint(QPointF point) const;
  Annotation newMark(Annotation::Kind kind, QPointF point) const;
  void showTextPopover(const Annotation& mark, QPointF viewPoint);
  void closeTextPopover();
  void beginImagePlacement(QPointF start, QPointF end);

  QRectF displayFrame_;
  PresentDrawController& controller_;
  std::optional<Annotation> draft_;
  std::optional<Annotation::Handle> activeHandle_;
  std::optional<QUuid> movingId_;
  std::optional<QPointF> moveAnchor_;
  QPointer<AnnotationTextPopover> activeTextPopover_;
};

}  // namespace vm
