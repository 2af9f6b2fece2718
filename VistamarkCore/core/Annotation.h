#pragma once
// One markup shape over the screen: arrow, box, ellipse, highlight, text or image. The same value
// serves the annotate overlay, the present-and-draw canvases, agent drawings and their review,
// and stored stroke records.
//
// Points are global display points with y growing down ("top" is the smaller y). Every
// operation here is pure; the ones that change a shape return a changed copy.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Color.h"

namespace vm {

class Annotation {
 public:
  // Raw values ("arrow", "box", ...) equal the case names; they are stored in session files and
  // taken from agent arguments.
  enum class Kind { arrow, box, ellipse, highlight, text, image };
  // "human": drawn by the person; "agent": placed by an agent; "review": the person's comment on
  // an agent's drawing.
  enum class Role { human, agent, review };
  // Drag handles. Marker regions use the corner cases too.
  enum class Handle { start, end, topLeft, topRight, bottomLeft, bottomRight, rotate };

  struct HandlePoint {
    Handle handle;
    QPointF point;
    bool operator==(const HandlePoint&) const = default;
  };

  Annotation(QUuid id, Kind kind, QPointF start, QPointF end, Color color, double strokeWidth,
             QString text, QString label, QImage image, double rotation, Role role, bool removed);

  QUuid id;
  Kind kind;
  // Arrow: tail and tip. Box, ellipse, highlight, image: two opposite corners, any order.
  // Text: `start` is the top-left corner of the text as drawn; `end` only enters boundingRect.
  QPointF start;
  QPointF end;
  QString text;           // text shapes only
  Color color;            // outline, fill, text plate and label tag all derive from it
  double strokeWidth;     // points; arrows, boxes and ellipses
  QString label;          // tag at the top-left corner; empty: none; text shapes never show it
  QImage image;           // picture of an image shape; a null image draws a placeholder
  double rotation;        // radians about the centre, positive clockwise on screen; images only
  Role role;
  bool removed;           // removed by the person in review: kept in the list, not drawn
  std::optional<int64_t> regionIndex;   // marker region holding anchorForRegion(), set on submit
  std::optional<uint32_t> displayId;    // display holding anchorForRegion(), set on submit

  // Equal when everything but `color` and `image` is equal.
  bool operator==(const Annotation& other) const;

  static QString rawValue(Kind kind);
  static QString rawValue(Role role);
  // Exact, case-sensitive match of a raw value, else no value.
  static std::optional<Kind> kindFromRawValue(const QString& text);
  static std::optional<Role> roleFromRawValue(const QString& text);

  // The normalized rectangle spanned by start and end.
  QRectF boundingRect() const;
  QPointF center() const;
  // The point that decides which marker region and display a shape belongs to: a text's start,
  // an arrow's tip, the centre of every other kind.
  QPointF anchorForRegion() const;

  // Whether `point` touches the shape within `tolerance`. `textSize` is the text as drawn
  // (AnnotationRenderer::textSize at scale 1) for text shapes; other kinds ignore it.
  bool hitTest(QPointF point, double tolerance, QSizeF textSize) const;
  // Drag handles in a fixed order: arrow start, end; rectangular kinds the four corners
  // topLeft, topRight, bottomLeft, bottomRight; images also `rotate` 30 points above the top
  // edge's middle, all five turned by `rotation`; text none.
  std::vector<HandlePoint> handles() const;
  // The nearest handle within `tolerance`; on equal distance the earlier handle wins.
  std::optional<Handle> handle(QPointF point, double tolerance) const;

  Annotation moved(QPointF delta) const;
  // The shape after dragging `handle` to `point`. Corners drag against the opposite corner in the
  // shape's upright frame (images keep their proportions); `rotate` sets the rotation.
  Annotation reshaped(Handle handle, QPointF point) const;

  // `point` turned about `center` by `angle` radians (clockwise on screen for a positive angle).
  static QPointF rotate(QPointF point, QPointF center, double angle);
  static double distance(QPointF point, QPointF segmentStart, QPointF segmentEnd);

  // The corner of `rect` that a corner handle stands for (top is the smaller y), and the corner
  // opposite it. Marker regions use them too. Other handles give the rectangle's top-left.
  static QPointF cornerPoint(const QRectF& rect, Handle corner);
  static QPointF oppositeCorner(const QRectF& rect, Handle corner);
};

}  // namespace vm
