// The canvas's pointer and keyboard input: regions with the region tool, markup shapes with the
// others, single keys for submit, cancel, delete, the modes and the send target.
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

#include "widgets/AnnotationTextPopover.h"
#include "annotate/MarkerManager.h"
#include "annotate/MarkerPopover.h"
#include "annotate/OverlayKeyMap.h"
#include "annotate/OverlayNSView.h"
#include "annotate/OverlayWindow.h"
#include "core/AnnotationRenderer.h"
#include "core/MarkupFonts.h"
#include "core/SendTargets.h"
#include "platform/Geometry.h"

namespace vm {

namespace {

constexpr double kCornerTolerance = 12;
constexpr double kBandTolerance = 8;
constexpr double kRightClickSlack = 5;
// Both sides must be larger than this, so a drag of exactly 10 by 50 makes no region.
constexpr double kMinRegionSide = 10;
constexpr double kMinStrokeLength = 5;
constexpr double kAnnotationHitTolerance = 8;
constexpr double kHandleTolerance = 12;

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

// --- hit tests ---

std::optional<std::pair<QUuid, std::optional<Annotation::Handle>>> OverlayNSView::markerHitTest(
    QPointF g) const {
  // Returns the region's id with a handle for a corner, or with an empty handle for the border
  // band; leftMouseDown carries that on as resize or move. No hit at all makes it start a new
  // region. Both loops run backwards because later regions are painted over earlier ones, so the
  // topmost wins.
  const auto& markers = markerManager_.markers();
  // Every corner before any band: a lower marker's corner wins over an upper marker's band.
  for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
    if (auto corner = it->cornerHandle(g, kCornerTolerance))
      return std::make_pair(it->id, std::optional(*corner));
  }
  for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
    if (it->isOnBorder(g, kBandTolerance))
      return std::make_pair(it->id, std::optional<Annotation::Handle>());
  }
  return std::nullopt;
}

// Takes widget coordinates, and the whole area counts, not just the border. The slack widens it by
// 5 on each side: x 97 still hits a region that starts at 100, as the grown one starts at 95. The
// result is a copy, so changing it does not alter the stored region.
std::optional<Marker> OverlayNSView::markerAtPoint(QPointF p) const {
  if (!parentWindow_) return std::nullopt;
  const auto& markers = markerManager_.markers();
  for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
    const QRectF grown = convertFromScreen(it->rect).adjusted(-kRightClickSlack, -kRightClickSlack,
                                                               kRightClickSlack, kRightClickSlack);
    if (rectContains(grown, p)) return *it;
  }
  return std::nullopt;
}

std::optional<Annotation> OverlayNSView::annotationAtScreenPoint(QPointF g) const {
  const auto annotations = markerManager_.annotations();
  for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) {
    QSizeF textSize;
    // A text shape is created with start and end at the same point, so its ends do not tell how
    // much room it takes. The rendered size is measured and passed to the hit test; other kinds
    // pass an empty size.
    if (it->kind == Annotation::Kind::text) textSize = AnnotationRenderer::textSize(*it, 1);
    if (it->hitTest(g, kAnnotationHitTolerance, textSize)) return *it;
  }
  return std::nullopt;
}

// --- pointer ---

void OverlayNSView::mousePressEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  if (event->button() == Qt::LeftButton) {
    // mouseMoveEvent tells a drag from a hover by this flag, and mouseReleaseEvent finishes only a
    // press that was seen here.
    leftButtonDown_ = true;
    leftMouseDown(p);
  } else if (event->button() == Qt::RightButton) {
    rightMouseDown(p);
  }
  event->accept();
}

void OverlayNSView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  if (leftButtonDown_) {
    leftMouseDragged(p);
  } else {
    mousePosition_ = p;
    update();
  }
  event->accept();
}

void OverlayNSView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && leftButtonDown_) {
    leftButtonDown_ = false;
    leftMouseUp();
  }
  event->accept();
}

void OverlayNSView::leaveEvent(QEvent* event) {
  // Without a hover position the crosshair disappears, unless a region drag is under way and its
  // start point stands in.
  mousePosition_.reset();
  update();
  QWidget::leaveEvent(event);
}

// Popovers close first and focus returns to the canvas, so single keys work again after a click.
// With the region tool, the press then sets up either movingMarkerId_ or dragStart_, and the drag
// and release handlers read their job from these.
void OverlayNSView::leftMouseDown(QPointF p) {
  closePopovers();
  setFocus(Qt::MouseFocusReason);
  if (markerManager_.currentTool() != AnnotationTool::region) {
    handleMarkupMouseDown(p);
    return;
  }
  const QPointF g = convertPointToScreen(p);
  if (auto hit = markerHitTest(g)) {
    markerManager_.setSelectedMarkerId(hit->first);
    movingMarkerId_ = hit->first;
    // A corner's handle means resize; an empty one, from the border band, means move.
    activeMarkerHandle_ = hit->second;
    markerMoveAnchor_ = g;
  } else {
    markerManager_.setSelectedMarkerId(std::nullopt);
    dragStart_ = p;
    currentRect_.reset();
  }
  update();
}

void OverlayNSView::leftMouseDragged(QPointF p) {
  if (markerManager_.currentTool() != AnnotationTool::region) {
    mousePosition_ = p;
    handleMarkupMouseDragged(p);
    return;
  }
  if (movingMarkerId_) {
    mousePosition_ = p;
    handleRegionMoveDragged(p);
  } else if (dragStart_) {
    mousePosition_ = p;
    currentRect_ = rectFromPoints(*dragStart_, p);
    update();
  }
}

// Edits a local copy of the list and hands it back through setMarkers on every step, so the region
// is already stored when the button comes up.
void OverlayNSView::handleRegionMoveDragged(QPointF p) {
  const QPointF g = convertPointToScreen(p);
  auto markers = markerManager_.markers();
  auto it = std::find_if(markers.begin(), markers.end(),
                         [&](const Marker& m) { return m.id == *movingMarkerId_; });
  // The region can vanish during the drag, for instance through the delete key; the rest of the
  // drag then does nothing.
  if (it == markers.end()) return;
  if (!activeMarkerHandle_) {
    if (!markerMoveAnchor_) return;
    it->rect.translate(g - *markerMoveAnchor_);
    // Each step adds only the distance since the last one. From an anchor at x 100, drags to 110
    // and 115 move the region by 10 and 5. With a fixed anchor the second step would add 15 and
    // overshoot to 25.
    markerMoveAnchor_ = g;
  } else {
    // Resizing uses the pointer's absolute position, so it needs no anchor.
    it->rect = Marker::reshapedRect(it->rect, *activeMarkerHandle_, g);
  }
  markerManager_.setMarkers(std::move(markers));
  update();
}

void OverlayNSView::leftMouseUp() {
  if (markerManager_.currentTool() != AnnotationTool::region) {
    handleMarkupMouseUp();
    return;
  }
  // A finished move or resize needs no further saving; only the drag state is cleared, so the next
  // press starts fresh.
  if (movingMarkerId_) {
    movingMarkerId_.reset();
    activeMarkerHandle_.reset();
    markerMoveAnchor_.reset();
    update();
    return;
  }
  if (currentRect_ && currentRect_->width() > kMinRegionSide &&
      currentRect_->height() > kMinRegionSide) {
    // Copied because currentRect_ is cleared before the popover is placed at the rectangle's
    // bottom centre.
    const QRectF view = *currentRect_;
    const Marker marker = markerManager_.addMarker(convertToScreen(view), QString());
    dragStart_.reset();
    currentRect_.reset();
    if (!markerManager_.ocrMode())
      showLabelPopover(marker, QPointF(view.center().x(), view.bottom()));
  }
  // Also reached by a plain click or a drag that was too small, which leaves no region behind.
  dragStart_.reset();
  currentRect_.reset();
  update();
}

// Works with any tool and does not change the selection. The popover opens under the region's
// bottom centre, as for a newly drawn one.
void OverlayNSView::rightMouseDown(QPointF p) {
  auto marker = markerAtPoint(p);
  if (!marker || !parentWindow_) return;
  const QRectF r = convertFromScreen(marker->rect);
  showLabelPopover(*marker, QPointF(r.center().x(), r.bottom()));
}

// --- markup tools ---

void OverlayNSView::handleMarkupMouseDown(QPointF p) {
  if (activeTextPopover_) activeTextPopover_->close();
  activeTextPopover_ = nullptr;
  const QPointF g = convertPointToScreen(p);
  const auto annotations = markerManager_.annotations();

  // Handles of the selected shape are tried before any shape's body, so a handle can be grabbed
  // even where another shape lies over it. Next comes the topmost shape under the pointer, and
  // only then is a new one begun.
  if (auto selected = markerManager_.selectedAnnotationId()) {
    auto it = std::find_if(annotations.begin(), annotations.end(),
                           [&](const Annotation& a) { return a.id == *selected; });
    if (it != annotations.end()) {
      if (auto handle = it->handle(g, kHandleTolerance)) {
        activeHandle_ = handle;
        movingAnnotationId_ = it->id;
        moveAnchor_ = g;
        return;
      }
    }
  }
  if (auto hit = annotationAtScreenPoint(g)) {
    markerManager_.setSelectedAnnotationId(hit->id);
    movingAnnotationId_ = hit->id;
    // Cleared so that the drag moves the whole shape; handleMarkupMouseDragged reshapes whenever a
    // handle is set.
    activeHandle_.reset();
    moveAnchor_ = g;
    return;
  }

  markerManager_.setSelectedAnnotationId(std::nullopt);
  const auto kind = annotationKind(markerManager_.currentTool());
  // A tool without a shape kind only clears the selection.
  if (!kind) {
    update();
    return;
  }
  // Both ends start at the pressed point in global coordinates; dragging then moves the end.
  Annotation shape(QUuid::createUuid(), *kind, g, g, markerManager_.markupColor(),
                   markerManager_.markupStrokeWidth(), QString(), QString(), QImage(), 0,
                   Annotation::Role::human, false);
  // Text needs no drag, so it is stored at once and its popover opened. Other kinds stay a draft
  // until release, so a short slip never enters the list.
  if (*kind == Annotation::Kind::text) {
    markerManager_.addAnnotation(shape);
    showTextPopover(shape, p);
  } else {
    draftAnnotation_ = shape;
  }
  update();
}

void OverlayNSView::handleMarkupMouseDragged(QPointF p) {
  const QPointF g = convertPointToScreen(p);
  auto annotations = markerManager_.annotations();
  // Stays at the end of the list when no shape is being moved or its id is gone, which makes both
  // editing branches below fail and leaves the draft as the last choice.
  auto found = annotations.end();
  if (movingAnnotationId_) {
    found = std::find_if(annotations.begin(), annotations.end(),
                         [&](const Annotation& a) { return a.id == *movingAnnotationId_; });
  }
  if (activeHandle_ && found != annotations.end()) {
    *found = found->reshaped(*activeHandle_, g);
    markerManager_.setAnnotations(std::move(annotations));
  } else if (moveAnchor_ && found != annotations.end()) {
    *found = found->moved(g - *moveAnchor_);
    // The anchor follows the pointer, as in handleRegionMoveDragged, so each step adds only the
    // new distance.
    moveAnchor_ = g;
    markerManager_.setAnnotations(std::move(annotations));
  } else if (draftAnnotation_) {
    draftAnnotation_->end = g;
  }
  update();
}

void OverlayNSView::handleMarkupMouseUp() {
  if (draftAnnotation_) {
    // The length must exceed 5. A drag of 3 across and 4 down measures exactly 5 and is dropped;
    // one of 6 across is kept.
    if (distance(draftAnnotation_->start, draftAnnotation_->end) > kMinStrokeLength) {
      markerManager_.addAnnotation(*draftAnnotation_);
      draftAnnotation_.reset();
    }
    draftAnnotation_.reset();
  }
  activeHandle_.reset();
  movingAnnotationId_.reset();
  moveAnchor_.reset();
  update();
}

// --- keys ---

void OverlayNSView::keyPressEvent(QKeyEvent* event) {
  // An unmapped key goes to QWidget's handler, which ignores it, so Qt offers it to the parent
  // window. Mapped keys are accepted at the end and stop here.
  const auto action = OverlayKeyMap::action(event->key());
  if (!action) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (*action) {
    case OverlayKeyAction::submit: doSubmit(); break;
    case OverlayKeyAction::cancel: Q_EMIT cancelRequested(); break;
    case OverlayKeyAction::deleteLast: deleteLast(); break;
    case OverlayKeyAction::toggleMarkup: setMarkup(!markerManager_.markupMode()); break;
    case OverlayKeyAction::toggleSpotlight: spotlightTapped(); break;
    case OverlayKeyAction::toggleOcr: setOcr(!markerManager_.ocrMode()); break;
    case OverlayKeyAction::toggleImage: setImage(!markerManager_.imageMode()); break;
    case OverlayKeyAction::toggleSend: setSend(!markerManager_.directSendMode()); break;
    case OverlayKeyAction::nextTarget: cycleSendTarget(true); break;
    case OverlayKeyAction::previousTarget: cycleSendTarget(false); break;
  }
  event->accept();
}

// Takes the first match of: selected shape, selected region, newest shape in markup mode, newest
// region. With two regions, one shape, markup mode on and nothing selected, the first press
// removes the shape and the second the newer region. A selected id that is no longer in its list
// is passed over, so a stale selection does not block the key.
void OverlayNSView::deleteLast() {
  const auto annotations = markerManager_.annotations();
  const auto& markers = markerManager_.markers();
  if (auto id = markerManager_.selectedAnnotationId();
      id && std::any_of(annotations.begin(), annotations.end(),
                        [&](const Annotation& a) { return a.id == *id; })) {
    markerManager_.removeAnnotation(*id);
  } else if (auto marker = markerManager_.selectedMarkerId();
             marker && std::any_of(markers.begin(), markers.end(),
                                   [&](const Marker& m) { return m.id == *marker; })) {
    markerManager_.removeMarker(*marker);
    markerManager_.setSelectedMarkerId(std::nullopt);
  } else if (markerManager_.markupMode() && !annotations.empty()) {
    markerManager_.removeAnnotation(annotations.back().id);
  } else if (!markers.empty()) {
    markerManager_.removeMarker(markers.back().id);
  } else {
    return;
  }
  update();
}

// Outside direct send mode the keys do nothing. Otherwise the current target is the starting point
// for the step, forward or back.
void OverlayNSView::cycleSendTarget(bool forward) {
  if (!markerManager_.directSendMode()) return;
  markerManager_.setCurrentSendTarget(
      sendTargets_.cycleTarget(markerManager_.currentSendTarget(), forward));
}

}  // namespace vm
