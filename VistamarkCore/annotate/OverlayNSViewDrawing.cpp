// The canvas's painting. The drawing rules place things in a y-up space (a plate "above" a
// corner has the larger y); here they are written once for Qt's y-down widget space.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

#include "annotate/MarkerManager.h"
#include "annotate/MarkerPopover.h"
#include "annotate/OverlayNSView.h"
#include "annotate/OverlayWindow.h"
#include "core/AnnotationRenderer.h"
#include "widgets/FirstMouseButton.h"
#include "core/MarkerPalette.h"
#include "core/MarkupFonts.h"
#include "core/RegionPainter.h"
#include "core/SendTargets.h"
#include "platform/Geometry.h"

namespace vm {

namespace {

// setPixelSize takes whole pixels, so a fractional size is rounded to the nearest one. The style
// hint steers Qt to another fixed-pitch family when the named one is not installed.
QFont monospaced(qreal pixelSize, QFont::Weight weight) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(int(std::lround(pixelSize)));
  font.setWeight(weight);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// The huge rectangle leaves the text unconfined, and the alignment flags match those in
// drawTextAt, so a plate sized from this result fits the text drawn there.
QSizeF measure(const QFont& font, const QString& text) {
  QFontMetricsF metrics(font);
  return metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text).size();
}

// Takes the text's top-left corner, not its baseline, so callers can place text and plate from the
// same numbers. The painter's font and pen stay changed afterwards.
void drawTextAt(QPainter& painter, QPointF topLeft, const QString& text, const QFont& font,
                const QColor& colour) {
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(QRectF(topLeft, QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop, text);
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, colour);
}

void strokeRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour,
                   double width) {
  painter.setPen(QPen(colour, width));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(rect, radius, radius);
}

// A soft shadow: the shape drawn a few times, growing and fading.
void fillShadow(QPainter& painter, const QPainterPath& shape, QPointF offset, double blur,
                double alpha) {
  // Works from the widest copy inwards. With blur 12 and alpha 0.4 the copies grow by 12, 9, 6 and
  // 3, each at alpha 0.1. The middle lies under all four and reaches about 0.34, while the outer
  // rim gets a single layer, which makes the soft edge.
  const int steps = 4;
  for (int i = steps; i >= 1; --i) {
    const double grow = blur * i / steps;
    QPainterPathStroker stroker;
    // A stroke is centred on the outline, so only half its width falls outside the shape; doubling
    // it makes the shape grow by the full amount. The union fills the middle that the stroke
    // leaves open.
    stroker.setWidth(grow * 2);
    QPainterPath grown = stroker.createStroke(shape).united(shape);
    painter.fillPath(grown.translated(offset), QColor::fromRgbF(0, 0, 0, float(alpha / steps)));
  }
}

QColor white(double level, double alpha = 1.0) {
  return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// The colour is taken by value, so the caller's own is untouched.
QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(float(alpha));
  return colour;
}

}  // namespace

// Paints back to front, so the order of the blocks is the stacking order: dimming, regions, the
// rectangle being dragged, markup, handles, crosshair, instructions and last the toolbar's bar.
// Regions and markup are stored in global points and converted here; the drag rectangle and
// pointer are already in widget coordinates.
void OverlayNSView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const auto& markers = markerManager_.markers();

  if (markerManager_.spotlightMode() && parentWindow_) {
    QPainterPath dimming;
    // Under the odd-even rule a point outside the regions lies in one rectangle and is filled,
    // while a point inside one region lies in two and stays clear. That cuts the holes without any
    // path subtraction.
    dimming.setFillRule(Qt::OddEvenFill);
    dimming.addRect(QRectF(rect()));
    for (const auto& marker : markers) dimming.addRect(convertFromScreen(marker.rect));
    painter.fillPath(dimming, QColor::fromRgbF(0, 0, 0, 0.55f));
  }

  for (const auto& marker : markers) drawMarker(painter, marker);

  if (currentRect_) {
    painter.fillRect(*currentRect_, withAlpha(systemYellow(), 0.2));
    QPen dashed(withAlpha(systemYellow(), 0.8), 2);
    dashed.setDashPattern({3, 1.5});  // 6 on, 3 off in units of the line width
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*currentRect_);
    drawDimensionLabel(painter, *currentRect_);
  }

  const auto mapPoint = [this](const QPointF& p) { return convertPointFromScreen(p); };
  // Held in a local because the search for the selected shape below needs its begin and end from
  // one and the same list.
  const auto annotations = markerManager_.annotations();
  for (const auto& annotation : annotations) AnnotationRenderer::draw(painter, annotation, mapPoint, 1);
  // Drawn after the finished shapes, so the shape in progress stays on top of them.
  if (draftAnnotation_) AnnotationRenderer::draw(painter, *draftAnnotation_, mapPoint, 1);

  // The current tool decides which selection shows handles: a markup shape with the markup tools,
  // a region with the region tool. An id that no longer matches an item draws nothing.
  if (markerManager_.currentTool() != AnnotationTool::region) {
    if (auto id = markerManager_.selectedAnnotationId()) {
      auto it = std::find_if(annotations.begin(), annotations.end(),
                             [&](const Annotation& a) { return a.id == *id; });
      if (it != annotations.end())
        AnnotationRenderer::drawSelectionHandles(painter, *it, mapPoint, 1);
    }
  } else if (auto id = markerManager_.selectedMarkerId()) {
    auto it = std::find_if(markers.begin(), markers.end(),
                           [&](const Marker& m) { return m.id == *id; });
    if (it != markers.end()) {
      std::vector<QPointF> points;
      for (const auto& [handle, point] : it->cornerHandles()) points.push_back(mapPoint(point));
      AnnotationRenderer::drawHandleDots(painter, points, 1);
    }
  }

  drawCrosshair(painter);
  drawInstructions(painter);

  // The toolbar's rounded bar, under its buttons (child widgets paint after the canvas).
  if (bottomBar_) {
    const QRectF bar = QRectF(bottomBar_->geometry());
    QPainterPath shape;
    shape.addRoundedRect(bar, 22, 22);
    fillShadow(painter, shape, QPointF(0, 2), 12, 0.4);
    painter.fillPath(shape, white(0.12, 0.92));
    // The inset of 0.25 is half the line width, so the outer edge of the 0.5 line meets the bar's
    // edge instead of spilling over it.
    strokeRounded(painter, bar.adjusted(0.25, 0.25, -0.25, -0.25), 22, white(0.3, 0.5), 0.5);
  }

  // Set during painting, so a change to the region list reaches the button with the next repaint.
  // Markup alone does not show it here.
  submitButton_->setVisible(!markers.empty());
}

void OverlayNSView::drawMarker(QPainter& painter, const Marker& marker) {
  if (!parentWindow_) return;
  const QRectF r = convertFromScreen(marker.rect);
  const QColor colour = marker.color.toQColor();
  const bool spotlight = markerManager_.spotlightMode();

  RegionPainter::paint(painter, {r, colour, marker.index, marker.label}, RegionStyle::overlay(), 1,
                       spotlight);

  // Size tag above the top-right corner, from the stored (global) size.
  {
    const QString text = QStringLiteral(" ") + QString::number(truncToInt(marker.rect.width())) +
                         QStringLiteral("x") + QString::number(truncToInt(marker.rect.height())) +
                         QStringLiteral(" ");
    const QFont font = monospaced(10, QFont::Medium);
    const QSizeF size = measure(font, text);
    // The plate ends 2 left of the region's right edge and 4 above its top. For a text of 50 by 12
    // and a corner at (300, 100) it spans x 244 to 298 and y 82 to 96.
    const QRectF plate(r.right() - size.width() - 6, r.top() - 4 - (size.height() + 2),
                       size.width() + 4, size.height() + 2);
    fillRounded(painter, plate, 3, white(0.12, 0.85));
    drawTextAt(painter, plate.topLeft() + QPointF(2, 1), text, font, white(1, 0.8));
  }

  // A hint where an unlabelled region's label would go.
  if (marker.label.isEmpty() && !markerManager_.ocrMode()) {
    const QString text = QStringLiteral(" right-click to label ");
    const QFont font = MarkupFonts::font(11, QFont::Medium);
    const QSizeF size = measure(font, text);
    // The extra 8 and 4 are split evenly by the (4, 2) text offset below. Regions in OCR mode get
    // no hint, just as leftMouseUp opens no label popover for them.
    const QRectF plate(r.left(), r.bottom() + 4, size.width() + 8, size.height() + 4);
    fillRounded(painter, plate, 4, QColor::fromRgbF(0, 0, 0, 0.6f));
    drawTextAt(painter, plate.topLeft() + QPointF(4, 2), text, font, white(1, 0.8));
  }
}

// Expects widget coordinates and shows the size in them, unlike the tag of a finished region,
// which uses the stored global size.
void OverlayNSView::drawDimensionLabel(QPainter& painter, const QRectF& rect) {
  const QString text = QStringLiteral(" ") + QString::number(truncToInt(rect.width())) +
                       QStringLiteral(" x ") + QString::number(truncToInt(rect.height())) +
                       QStringLiteral(" ");
  const QSizeF size = measure(monospaced(11, QFont::Medium), text);
  const double x = rect.center().x() - size.width() / 2;
  const double top = rect.bottom() + 8;  // below the rectangle
  // The plate reaches 4 beyond the text at the sides and 2 above and below, so it starts 6 under
  // the rectangle.
  fillRounded(painter, QRectF(x - 4, top - 2, size.width() + 8, size.height() + 4), 4,
              withAlpha(systemYellow(), 0.85));
  drawTextAt(painter, QPointF(x, top), text, monospaced(11, QFont::Bold), Qt::black);
}

void OverlayNSView::drawCrosshair(QPainter& painter) {
  // Falls back to the drag's start when no pointer position is known, as after the pointer leaves
  // the canvas. An open label popover hides the crosshair, its coordinates and the target icon
  // together.
  const std::optional<QPointF> point = mousePosition_ ? mousePosition_ : dragStart_;
  if (!point || activePopover_) return;
  const QPointF p = *point;
  const double w = width();
  const double h = height();

  QPen dashed(white(1, 0.4), 0.5);
  dashed.setDashPattern({8, 8});  // 4 on, 4 off in units of the 0.5 line width
  painter.setPen(dashed);
  painter.drawLine(QPointF(p.x(), 0), QPointF(p.x(), h));
  painter.drawLine(QPointF(0, p.y()), QPointF(w, p.y()));

  // Coordinates from the canvas's top-left corner, up and to the right of the pointer.
  const QString text = QStringLiteral(" ") + QString::number(truncToInt(p.x())) +
                       QStringLiteral(", ") + QString::number(truncToInt(p.y())) +
                       QStringLiteral(" ");
  const QFont font = monospaced(11, QFont::Medium);
  const QSizeF size = measure(font, text);
  // Near the right and top edges the label stops following the pointer. In a canvas 1000 wide, a
  // text 80 wide has x capped at 908, so a pointer at 950 gives 908, not 964, and the plate ends
  // at 992. A pointer at y 20 with a text 14 high would give -8, so top becomes 12.
  const double x = std::min(p.x() + 14, w - size.width() - 12);
  const double top = std::max(p.y() - 14 - size.height(), 12.0);
  fillRounded(painter, QRectF(x - 4, top - 2, size.width() + 8, size.height() + 4), 4, white(0.12, 0.9));
  drawTextAt(painter, QPointF(x, top), text, font, Qt::white);

  if (auto icon = targetIcon()) {
    // The 28-point icon sits in a 34-point plate with a margin of 3. Capping at w - 34 keeps the
    // icon 6 and its plate 3 inside the right edge.
    const double ix = std::min(p.x() + 14, w - 34);
    const double iy = std::min(p.y() + 14, h - 34);  // below the pointer, 6 above the bottom
    fillRounded(painter, QRectF(ix - 3, iy - 3, 34, 34), 7, QColor::fromRgbF(0, 0, 0, 0.55f));
    icon->paint(&painter, QRectF(ix, iy, 28, 28).toRect());
  }
}

// Keeps one icon, keyed by the target's bundleID, because the crosshair repaints on pointer
// movement and would otherwise look it up each time. A failed lookup is not stored, so the next
// paint tries again.
std::optional<QIcon> OverlayNSView::targetIcon() {
  const auto target = markerManager_.currentSendTarget();
  if (!markerManager_.directSendMode() || !target) return std::nullopt;
  if (cachedTargetIcon_ && cachedTargetIcon_->first == target->bundleID)
    return cachedTargetIcon_->second;
  auto icon = sendTargets_.icon(*target);
  if (!icon) return std::nullopt;
  cachedTargetIcon_ = std::make_pair(target->bundleID, *icon);
  return icon;
}

// One of four texts, chosen by OCR mode and by whether a region exists. The count covers regions
// only, not markup shapes.
QString OverlayNSView::instructionText() const {
  const auto n = QString::number(markerManager_.markers().size());
  const bool none = markerManager_.markers().empty();
  if (markerManager_.ocrMode()) {
    return none ? QStringLiteral("  OCR: drag a region to extract text  •  Cancel (esc)  ")
                : QStringLiteral("  OCR · ") + n +
                      QStringLiteral(" region(s)  •  Drag to add more  •  Delete to undo  •  Submit (enter)  ");
  }
  return none ? QStringLiteral("  Drag to mark a region  •  Cancel (esc)  ")
              : QStringLiteral("  ") + n +
                    QStringLiteral(" region(s)  •  Drag to add more  •  Edge moves · corner resizes  •  "
                                   "Right-click to label  •  Delete to undo  •  Submit (enter)  ");
}

void OverlayNSView::drawInstructions(QPainter& painter) {
  const QString text = instructionText();
  const QFont font = MarkupFonts::font(14, QFont::Medium);
  const QSizeF size = measure(font, text);
  const double x = (width() - size.width()) / 2;
  const double top = 56 - size.height();  // its bottom 56 points below the top edge
  // The plate adds 12 at the sides and 6 above and below. A text 20 high starts at y 36, and its
  // plate runs from 30 to 62.
  fillRounded(painter, QRectF(x - 12, top - 6, size.width() + 24, size.height() + 12), 14,
              QColor::fromRgbF(0, 0, 0, 0.75f));
  drawTextAt(painter, QPointF(x, top), text, font, Qt::white);
}

}  // namespace vm
