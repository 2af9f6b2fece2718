/*
 * Handles the mouse and painting for one screen's canvas, working on the mark list that the
 * controller's model shares between canvases. A press decides what the drag will be: reshape by a
 * handle, move a mark, or grow a draft, which stays outside the model until release. Moves act on
 * that choice and release clears it. Text and image marks finish later through callbacks, which
 * check that the view still exists. Pointer positions become global points before they touch a
 * mark and are converted back only for drawing.
 */
#include "present/PresentCanvasView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "widgets/AnnotationTextPopover.h"
#include "core/AnnotationRenderer.h"
#include "widgets/UnmanagedPanel.h"
#include "platform/Geometry.h"
#include "present/PresentDrawController.h"
#include "present/ReviewRules.h"

namespace vm {

namespace {

// Returns a copy, which stays valid after the list it came from is gone. Changes to it reach the
// model only through updateAnnotation.
std::optional<Annotation> findMark(const std::vector<Annotation>& marks, const QUuid& id) {
  auto it = std::find_if(marks.begin(), marks.end(), [&](const Annotation& a) { return a.id == id; });
  if (it == marks.end()) return std::nullopt;
  return *it;
}

}  // namespace

PresentCanvasView::PresentCanvasView(const QRectF& displayFrame, PresentDrawController& controller,
                                     QWidget* parent)
    : QWidget(parent), displayFrame_(displayFrame), controller_(controller) {
  // Without tracking, move events arrive only while a button is held.
  setMouseTracking(false);
  setFocusPolicy(Qt::NoFocus);
  // This view paints marks only. PresentCanvasWindow paints what lies under them, so no background
  // may be filled in here.
  setAttribute(Qt::WA_NoSystemBackground);
}

// Walks the list backwards because paintMarks draws it forwards: the last mark is on top and must
// win the click. Marks hidden in the current review state are skipped, so they cannot be selected.
std::optional<Annotation> PresentCanvasView::annotationAtScreenPoint(QPointF point) const {
  const PresentDrawModel& model = controller_.model();
  const auto marks = model.annotations();
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    if (!ReviewRules::isVisible(*it, model.isReviewing())) continue;
    // Only text needs a measured size for its hit test; other kinds pass an empty one.
    const QSizeF textSize =
        it->kind == Annotation::Kind::text ? AnnotationRenderer::textSize(*it, 1) : QSizeF();
    if (it->hitTest(point, kHitTolerance, textSize)) return *it;
  }
  return std::nullopt;
}

// Start and end are the same point, so the mark has no extent until a drag or the caller moves the
// end. Colour, width and role are those in force at the time of the call.
Annotation PresentCanvasView::newMark(Annotation::Kind kind, QPointF point) const {
  const PresentDrawModel& model = controller_.model();
  return Annotation(QUuid::createUuid(), kind, point, point, model.markupColor(),
                    model.markupStrokeWidth(), QString(), QString(), QImage(), 0,
                    ReviewRules::roleForNewMark(model.isReviewing()), false);
}

void PresentCanvasView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The press that closes the text field commits its text and then acts as any other press.
  closeTextPopover();
  // Read after the text field has closed, since its commit may have changed or removed a mark. For
  // a display at (1920, 0), a press at (100, 50) in the view gives p = (2020, 50).
  PresentDrawModel& model = controller_.model();
  const QPointF p = toGlobal(event->position());
  const auto marks = model.annotations();

  // Handles of the selected mark, when the person may drag it.
  if (auto selectedId = model.selectedAnnotationId()) {
    // Handles come before the general hit test, so a handle covered by another mark still answers.
    // Their tolerance is also wider, 12 points against 8.
    if (auto selected = findMark(marks, *selectedId);
        selected && ReviewRules::canDrag(*selected, model.isReviewing())) {
      if (auto handle = selected->handle(p, kHandleTolerance)) {
        activeHandle_ = handle;
        movingId_ = selected->id;
        moveAnchor_ = p;
        return;
      }
    }
  }

  // A click on a visible mark selects it and never starts a new one.
  if (auto hit = annotationAtScreenPoint(p)) {
    model.setSelectedAnnotationId(hit->id);
    activeHandle_.reset();
    if (ReviewRules::canDrag(*hit, model.isReviewing())) {
      movingId_ = hit->id;
      moveAnchor_ = p;
    } else {
      // The mark is selected but may not be dragged. With neither a moving mark nor a draft, the
      // following move events change nothing.
      movingId_.reset();
      moveAnchor_.reset();
    }
    controller_.refreshToolbar();
    controller_.redrawAll();
    return;
  }

  model.setSelectedAnnotationId(std::nullopt);
  // A tool without a mark kind only clears the selection.
  if (auto kind = annotationKind(model.currentTool())) {
    if (*kind == Annotation::Kind::text) {
      // The text mark enters the model while still empty, because the field finds it again by id.
      // It is removed if the field returns no text.
      Annotation text = newMark(*kind, p);
      model.addAnnotation(text);
      showTextPopover(text, event->position());
    } else {
      draft_ = newMark(*kind, p);
    }
  }
  controller_.redrawAll();
}

void PresentCanvasView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  PresentDrawModel& model = controller_.model();
  const QPointF p = toGlobal(event->position());
  // The list is edited as a copy and handed back whole. If the mark has gone from the model during
  // the drag, nothing is moved.
  if (movingId_) {
    auto marks = model.annotations();
    auto it = std::find_if(marks.begin(), marks.end(),
                           [&](const Annotation& a) { return a.id == *movingId_; });
    if (it != marks.end()) {
      if (activeHandle_) {
        *it = it->reshaped(*activeHandle_, p);
        model.setAnnotations(std::move(marks));
      } else if (moveAnchor_) {
        *it = it->moved(p - *moveAnchor_);
        // Each step moves by the distance since the last event, so the anchor must follow. From
        // (100, 100) to (104, 103) the mark moves by (4, 3); with the old anchor, a next event at
        // (106, 103) would add 6 across instead of 2.
        moveAnchor_ = p;
        model.setAnnotations(std::move(marks));
      }
    }
  } else if (draft_) {
    draft_->end = p;
  }
  controller_.redrawAll();
}

void PresentCanvasView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Taking the draft out first means the redraw below cannot paint it a second time over the mark
  // just added.
  if (auto draft = std::exchange(draft_, std::nullopt)) {
    const QPointF span = draft->end - draft->start;
    const double length = std::hypot(span.x(), span.y());
    // A drag from (10, 10) to (13, 14) is exactly 5 long and leaves no mark; one to (16, 18) is 10
    // long and does.
    if (length > kMinimumDragLength) {
      if (draft->kind == Annotation::Kind::image) {
        // The dragged shape only sets the target area. No image mark exists until a picture has
        // been picked.
        beginImagePlacement(draft->start, draft->end);
      } else {
        controller_.model().addAnnotation(*draft);
        controller_.refreshToolbar();
      }
    }
  }
  activeHandle_.reset();
  movingId_.reset();
  moveAnchor_.reset();
  controller_.redrawAll();
}

void PresentCanvasView::showTextPopover(const Annotation& mark, QPointF viewPoint) {
  QPointer<PresentCanvasView> self(this);
  const QUuid id = mark.id;
  // Floats inside this canvas, so the press that closes it goes on to whatever lies under it.
  auto* popover = new AnnotationTextPopover(mark.text, [self, id](const QString& text) {
    if (!self) return;
    // The mark is looked up by id when the text arrives. If it was deleted while the field was
    // open, the text is dropped.
    PresentDrawModel& model = self->controller_.model();
    if (text.isEmpty()) {
      model.removeAnnotation(id);
    } else if (auto found = findMark(model.annotations(), id)) {
      found->text = text;
      model.updateAnnotation(*found);
    }
    self->controller_.refreshToolbar();
    self->controller_.redrawAll();
  }, this);
  popover->onClose = [self] {
    if (!self) return;
    self->activeTextPopover_ = nullptr;
    self->controller_.focusToolbar();
  };
  activeTextPopover_ = popover;
  // The toolbar holds the keyboard of the mode; while the field is open this canvas takes it.
  if (auto* panel = qobject_cast<UnmanagedPanel*>(window())) panel->takeKeyboard(this);
  popover->showAt(viewPoint);
}

void PresentCanvasView::closeTextPopover() {
  if (auto* popover = activeTextPopover_.data()) {
    // Cleared before close(), because closing runs callbacks that come back into this view.
    activeTextPopover_ = nullptr;
    popover->close();  // commits the field's text
  }
}

// Returns before the picture is chosen. The mark is built in the callback, so it takes its review
// role from the state at that moment, and its corners from the fitted rectangle rather than from
// the drag.
void PresentCanvasView::beginImagePlacement(QPointF start, QPointF end) {
  QPointer<PresentCanvasView> self(this);
  controller_.pickImage([self, start, end](QImage image) {
    if (!self || image.isNull() || image.width() <= 0) return;
    const QRectF target = rectFromPoints(start, end);
    const QRectF fitted =
        AnnotationRenderer::aspectFit(AnnotationRenderer::imageSizeInPoints(image), target);
    Annotation mark = self->newMark(Annotation::Kind::image, fitted.topLeft());
    mark.end = fitted.bottomRight();
    mark.image = image;
    self->controller_.model().addAnnotation(mark);
    self->controller_.refreshToolbar();
    self->controller_.redrawAll();
  });
}

// PresentCanvasWindow also draws through this method to cut its window shape, so anything painted
// elsewhere in the view would be missing from that shape. Marks are not filtered by screen; those
// on other displays fall outside the view's bounds.
void PresentCanvasView::paintMarks(QPainter& painter) const {
  const PresentDrawModel& model = controller_.model();
  const auto map = [this](const QPointF& p) { return fromGlobal(p); };
  const auto marks = model.annotations();
  for (const auto& mark : marks)
    if (ReviewRules::isVisible(mark, model.isReviewing()))
      AnnotationRenderer::draw(painter, mark, map, 1);
  if (draft_) AnnotationRenderer::draw(painter, *draft_, map, 1);
  if (auto id = model.selectedAnnotationId()) {
    // Locked marks in review show their handles too: they can be deleted and recoloured.
    if (auto selected = findMark(marks, *id);
        selected && ReviewRules::isVisible(*selected, model.isReviewing()))
      AnnotationRenderer::drawSelectionHandles(painter, *selected, map, 1);
  }
}

void PresentCanvasView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintMarks(painter);
}

}  // namespace vm
