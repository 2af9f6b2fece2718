/*
 * Paints one screen's share of the picker and passes its mouse and key events to the shared
 * controller. Mouse positions become global points on arrival, so window lookup and drags use one
 * coordinate space; painting translates back to the panel's own. The mode and the proposed region
 * are read from the controller at each paint, while the hovered window and the two ends of a drag
 * are kept here. Shapes are drawn first and the texts from tags() over them, so both must choose
 * between hover, proposal and drag in the same order.
 */
#include "recordingwindows/RecordingPickerWindow.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include "widgets/UnmanagedPanel.h"
#include "core/StorageManager.h"
#include "core/SystemColors.h"
#include "recordingwindows/RecordingPickerController.h"

namespace vm {

namespace {

QColor tint(const Color& colour, double alpha) { return colour.withAlpha(alpha).toQColor(); }

// The size is set in pixels, whatever the parameter's name says, so the text does not scale with
// the font DPI. The style hint lets Qt fall back to another fixed-pitch face when no family
// matches "monospace".
QFont uiFont(int pointSize, QFont::Weight weight, bool monospaced = false) {
  QFont font = monospaced ? QFont(QStringLiteral("monospace")) : QFont();
  if (monospaced) font.setStyleHint(QFont::Monospace);
  font.setPixelSize(pointSize);
  font.setWeight(weight);
  return font;
}

// Backings of the tags, opaque so that their white text reads at 4.5:1 or more whatever the
// screen below shows: the darker shades of the system colours (SystemColors' fills).
const QColor kRegionTagBacking(0xD7, 0x00, 0x15);
const QColor kBadgeOffBacking(0x63, 0x63, 0x66);
// 191.25 rounds to an alpha of 191: over a pure white pixel a grey of 64 remains, still dark
// behind white text.
const QColor kInstructionsBacking(0, 0, 0, qRound(0.75 * 255));
// From the bottom of the screen to the bottom of the badges.
constexpr double kHintBottomGap = 48;

// `text` with its top-left corner at `origin` on a rounded backing.
RecordingPickerWindow::Tag tagAt(const QString& text, const QFont& font, QPointF origin, QMarginsF padding,
                                 double radius, const QColor& backing) {
  const QFontMetricsF metrics(font);
  const QRectF textRect(origin, QSizeF(metrics.horizontalAdvance(text), metrics.height()));
  // `origin` places the text, not the backing: margins of 8 and 2 start the backing 8 left of it
  // and 2 above.
  return {text, font, textRect, textRect.marginsAdded(padding), radius, backing};
}

void drawTag(QPainter& painter, const RecordingPickerWindow::Tag& tag) {
  QPainterPath path;
  path.addRoundedRect(tag.backing, tag.radius, tag.radius);
  painter.fillPath(path, tag.backingColour);
  painter.setFont(tag.font);
  painter.setPen(RecordingPickerWindow::tagInk());
  painter.drawText(tag.textRect, Qt::AlignLeft | Qt::AlignVCenter, tag.text);
}

}  // namespace

// The base is built before the members, so its null test sees `backdrop` before it is moved from.
// The controller and the storage are held by reference and must outlive the panel.
RecordingPickerWindow::RecordingPickerWindow(const PlatformDisplay& display, RecordingPickerController& controller,
                                             const StorageManager& storage, QImage backdrop)
    : UnmanagedPanel(backdrop.isNull()),
      display_(display),
      controller_(controller),
      storage_(storage),
      backdrop_(std::move(backdrop)) {
  // Shown to be used at once: it takes the keyboard as it appears.
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  // It covers the screen: what must stay readable over it (a toast, the camera bubble) comes up
  // again each time it is shown or raised.
  setLayer(Layer::shade);
  // Without tracking, Qt sends move events only while a button is held, and hovering would
  // highlight nothing.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setWindowTitle(QStringLiteral("Glimmerpad Recording Picker"));
  setGeometry(UnmanagedPanel::qtGeometryOf(display_.frame));
  // With `this` as the context object, the connection ends when the panel is destroyed.
  connect(&controller_, &RecordingPickerController::changed, this, [this] {
    if (controller_.isRegionMode()) {
      setCursor(Qt::CrossCursor);
    } else {
      unsetCursor();
    }
    update();
  });
}

// The call is qualified because this method hides the base's one of the same name.
void RecordingPickerWindow::takeKeyboard() { UnmanagedPanel::takeKeyboard(this); }

void RecordingPickerWindow::pointerMoved(QPointF global) {
  if (controller_.isRegionMode()) return;
  const auto window = controller_.windowAt(global);
  // Same means both empty or both holding one window id. Moves within a window therefore cost no
  // repaint, and hovered_ keeps the geometry and title it was first found with.
  const bool same = window.has_value() == hovered_.has_value() && (!window || window->windowId == hovered_->windowId);
  if (same) return;
  hovered_ = window;
  update();
}

void RecordingPickerWindow::pointerPressed(QPointF global) {
  if (!controller_.isRegionMode()) {
    controller_.pickWindow(global);
    return;
  }
  // The old proposal goes first: painting prefers a proposal to a drag, so the new rectangle would
  // stay hidden behind it.
  controller_.clearProposedRegion();
  dragStart_ = global;
  dragCurrent_ = global;
}

void RecordingPickerWindow::pointerDragged(QPointF global) {
  // No start means the press did not begin a region, for instance because it came in window mode.
  if (!dragStart_) return;
  dragCurrent_ = global;
  update();
}

void RecordingPickerWindow::pointerReleased(QPointF global) {
  if (!dragStart_) return;
  // The region ends at the release point, not at the last drag position. Both ends are cleared
  // before proposing, so no finished drag is left to draw.
  const auto region = RecordingPickerController::dragRegion(*dragStart_, global);
  dragStart_.reset();
  dragCurrent_.reset();
  if (region) {
    controller_.proposeRegion(*region);
  } else {
    // Nothing was proposed, so the panel itself must ask for the repaint that wipes the small
    // rectangle.
    update();
  }
}

void RecordingPickerWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPointF global = globalPoint(event->position());
  // A move event carries no button of its own, so the held buttons are tested here, unlike in the
  // press and release handlers.
  if (event->buttons() & Qt::LeftButton) {
    pointerDragged(global);
  } else {
    pointerMoved(global);
  }
}

void RecordingPickerWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pointerPressed(globalPoint(event->position()));
}

void RecordingPickerWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pointerReleased(globalPoint(event->position()));
}

void RecordingPickerWindow::keyPressEvent(QKeyEvent* event) {
  // The pointer in global points: Qt's screen coordinates start at the root window.
  const QPointF pointer = globalPoint(mapFromGlobal(QCursor::pos()).toPointF());
  if (!controller_.handleKey(event->key(), event->text(), pointer)) QWidget::keyPressEvent(event);
}

void RecordingPickerWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!backdrop_.isNull()) {
    painter.drawImage(QRectF(rect()), backdrop_);
  } else {
    // Source mode writes the translucent black into the panel as it is instead of blending it with
    // what was there. Over a backdrop the fill must blend, or it would replace the picture.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
  }
  painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.25 * 255)));
  // The tints and tags need blending again; in source mode a faint fill would replace the dimming
  // under it.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  if (!controller_.isRegionMode()) {
    if (hovered_) {
      const QRectF r = toLocal(QRectF(hovered_->x, hovered_->y, hovered_->width, hovered_->height));
      QPainterPath path;
      path.addRoundedRect(r, 6, 6);
      painter.fillPath(path, tint(SystemColors::blue(), 0.08));
      painter.setPen(QPen(tint(SystemColors::blue(), 0.8), 3));
      painter.drawPath(path);
    }
  } else if (auto proposed = controller_.proposedRegion()) {
    drawRegion(painter, *proposed, true);
  } else if (dragStart_ && dragCurrent_) {
    const QRectF spanned = QRectF(*dragStart_, *dragCurrent_).normalized();
    drawRegion(painter, spanned, false);
  }
  for (const Tag& tag : tags()) drawTag(painter, tag);
}

std::vector<RecordingPickerWindow::Tag> RecordingPickerWindow::tags() const {
  std::vector<Tag> result;
  if (!controller_.isRegionMode()) {
    if (hovered_) {
      const QRectF r = toLocal(QRectF(hovered_->x, hovered_->y, hovered_->width, hovered_->height));
      const QString text = QStringLiteral(" ") + hovered_->appName + QStringLiteral(" — ") +
                           hovered_->windowTitle + QStringLiteral(" ");
      const QFont font = uiFont(13, QFont::Medium);
      const QFontMetricsF metrics(font);
      const QPointF origin(r.center().x() - metrics.horizontalAdvance(text) / 2, r.top() - 8 - metrics.height());
      result.push_back(tagAt(text, font, origin, QMarginsF(8, 2, 8, 2), 10, SystemColors::blueFill().toQColor()));
    }
  } else {
    std::optional<QRectF> shown = controller_.proposedRegion();
    // The same precedence as in paintEvent, so the size belongs to the rectangle drawn.
    if (!shown && dragStart_ && dragCurrent_) shown = QRectF(*dragStart_, *dragCurrent_).normalized();
    if (shown) {
      const QRectF v = toLocal(*shown);
      // Fractions are cut off, not rounded: a width of 120.9 reads 120.
      const QString text = QStringLiteral(" %1 × %2 ").arg(int64_t(shown->width())).arg(int64_t(shown->height()));
      const QFont font = uiFont(12, QFont::Medium, true);
      const QFontMetricsF metrics(font);
      const QPointF origin(v.center().x() - metrics.horizontalAdvance(text) / 2, v.bottom() + 10);
      result.push_back(tagAt(text, font, origin, QMarginsF(6, 3, 6, 3), 8, kRegionTagBacking));
    }
  }
  appendHintTags(result);
  return result;
}

void RecordingPickerWindow::drawRegion(QPainter& painter, const QRectF& global, bool dashed) {
  const QRectF v = toLocal(global);
  painter.fillRect(v, tint(SystemColors::red(), 0.06));
  QPen pen(tint(SystemColors::red(), 0.8), 2);
  if (dashed) pen.setDashPattern({3, 2});  // 6 on, 4 off at a width of 2
  painter.setPen(pen);
  painter.drawRect(v);
}

void RecordingPickerWindow::appendHintTags(std::vector<Tag>& tags) const {
  const QString text = controller_.instructions();
  const QFont font = uiFont(14, QFont::Medium);
  const QFontMetricsF metrics(font);

  // What the recording will do: a device switched on but not connected is not recorded.
  struct Badge {
    QString name;
    bool on;
    QString missing;  // said instead of ON when the device is known to be absent
    // None when not known yet, or when connection does not apply, as for the cursor.
    std::optional<bool> connected;
  };
  const Badge badges[] = {
      {QStringLiteral("Camera"), storage_.enableCamera(), QStringLiteral("No camera found"),
       controller_.cameraConnected()},
      // A microphone connected once the recording has started is not recorded: said here.
      {QStringLiteral("Mic"), storage_.enableMic(), QStringLiteral("No mic found: connect one before you start"),
       controller_.microphoneConnected()},
      {QStringLiteral("Cursor"), storage_.showCursorInRecording(), QString(), std::nullopt},
  };
  const QFont badgeFont = uiFont(12, QFont::DemiBold);
  const QFontMetricsF badgeMetrics(badgeFont);
  std::vector<QString> texts;
  std::vector<bool> lit;
  // Starts with the two gaps of 8 between three badges; another badge needs 8 more. With texts 60
  // wide the row is 16 + 3 × (60 + 16) = 244.
  double rowWidth = 16;
  for (const Badge& badge : badges) {
    // An unknown connection does not equal false, so such a badge still reads ON.
    const bool absent = badge.on && badge.connected == false;
    texts.push_back(QStringLiteral("  ") +
                    (absent ? badge.missing : badge.name + (badge.on ? QStringLiteral(" ON") : QStringLiteral(" OFF"))) +
                    QStringLiteral("  "));
    lit.push_back(badge.on && !absent);
    rowWidth += badgeMetrics.horizontalAdvance(texts.back()) + 16;
  }
  // The badges' text 30 below the instructions' (as measured from their feet), the whole block
  // standing kHintBottomGap above the bottom of the screen.
  const double badgeTextTop = height() - kHintBottomGap - 4 - badgeMetrics.height();
  // The font heights cancel out, leaving the feet of the two text rectangles 38 apart. On a panel
  // 1000 high with text heights of 15 and 17, the badges' text starts at 933 and the instructions'
  // at 893, ending at 948 and 910.
  const double textTop = badgeTextTop - 30 + badgeMetrics.height() - metrics.height() - 8;
  const QPointF origin((width() - metrics.horizontalAdvance(text)) / 2, textTop);
  tags.push_back(tagAt(text, font, origin, QMarginsF(12, 6, 12, 6), 14, kInstructionsBacking));
  double x = (width() - rowWidth) / 2;
  for (size_t i = 0; i < texts.size(); ++i) {
    const double w = badgeMetrics.horizontalAdvance(texts[i]);
    tags.push_back(tagAt(texts[i], badgeFont, QPointF(x + 8, badgeTextTop), QMarginsF(8, 4, 8, 4), 10,
                         lit[i] ? SystemColors::greenFill().toQColor() : kBadgeOffBacking));
    // x is the left edge of a backing: step over the text and its two margins of 8, then the gap
    // of 8.
    x += w + 16 + 8;
  }
}

}  // namespace vm
