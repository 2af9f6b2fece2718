/*
 * Shows the webcam picture as a round floating panel that can be dragged, resized from a menu,
 * snapped to a corner, or locked and made to follow a window. frame_, in global points, is the
 * truth about where the bubble is, and place() is the one way it changes; currentDiameter_ is the
 * size it has or is animating towards. A timer polls latestFrame_ and repaints when the picture is
 * new. Locking ends dragging and the size menu, and stopAndClose() is final: showBubble() does
 * nothing afterwards.
 */
#include "recordingwindows/CameraBubbleWindow.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "core/StorageManager.h"
#include "core/WindowDiscovery.h"
#include "core/WindowFollower.h"
#include "platform/CompositorInfo.h"
#include "platform/DisplayProvider.h"
#include "recording/CameraBorder.h"

namespace vm {

namespace {

double clampDiameter(double diameter) {
  return std::clamp(diameter, CameraBubbleWindow::kMinDiameter, CameraBubbleWindow::kMaxDiameter);
}

// The largest centred square of the picture, scaled to cover `target`.
QRectF coverSource(const QSizeF& picture, const QSizeF& target) {
  // The larger ratio wins, so the picture covers the target and the excess is cut off. A 640×480
  // picture for a 120×120 target: scale 0.25, a 480×480 source, starting 80 pixels from the left.
  const double scale = std::max(target.width() / picture.width(), target.height() / picture.height());
  const QSizeF shown(target.width() / scale, target.height() / scale);
  return QRectF(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown);
}

}  // namespace

QString CameraBubbleWindow::positionText(BubblePosition position) {
  switch (position) {
    case BubblePosition::bottomRight:
      return QStringLiteral("bottom-right");
    case BubblePosition::bottomLeft:
      return QStringLiteral("bottom-left");
    case BubblePosition::topRight:
      return QStringLiteral("top-right");
    case BubblePosition::topLeft:
      return QStringLiteral("top-left");
  }
  return {};
}

// The reverse of positionText(), found by comparing with each corner's text; the match is exact
// and case-sensitive, and anything else gives no value.
std::optional<CameraBubbleWindow::BubblePosition> CameraBubbleWindow::positionFrom(const QString& text) {
  for (BubblePosition position : allPositions()) {
    if (positionText(position) == text) return position;
  }
  return std::nullopt;
}

const std::vector<CameraBubbleWindow::BubblePosition>& CameraBubbleWindow::allPositions() {
  static const std::vector<BubblePosition> all = {BubblePosition::bottomRight, BubblePosition::bottomLeft,
                                                  BubblePosition::topRight, BubblePosition::topLeft};
  return all;
}

// A square of side d, kScreenMargin away from the two edges that meet at the corner. QRectF's
// right() and bottom() are the true edges, so no one-pixel correction is needed.
QRectF CameraBubbleWindow::initialFrame(const QRectF& visible, double d, BubblePosition position) {
  const double m = kScreenMargin;
  switch (position) {
    case BubblePosition::bottomRight:
      return QRectF(visible.right() - d - m, visible.bottom() - d - m, d, d);
    case BubblePosition::bottomLeft:
      return QRectF(visible.left() + m, visible.bottom() - d - m, d, d);
    case BubblePosition::topRight:
      return QRectF(visible.right() - d - m, visible.top() + m, d, d);
    case BubblePosition::topLeft:
      return QRectF(visible.left() + m, visible.top() + m, d, d);
  }
  return {};
}

QRectF CameraBubbleWindow::mainVisibleFrame() {
  auto provider = DisplayProvider::shared();
  const auto displays = provider ? provider->displays() : std::vector<PlatformDisplay>{};
  // Without a known display the result is an empty rectangle at the origin, and initialFrame()
  // then counts from there.
  if (displays.empty()) return {};
  QRectF frame = displays.front().frame;
  // Panels and docks reserve edges of the screen: the same margins here.
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    const QRect all = primary->geometry(), free = primary->availableGeometry();
    // Each edge moves by what is reserved there: a panel 32 high at the top gives +32 for the top
    // edge, a dock 60 high at the bottom gives -60 for the bottom edge. QRect's right() and
    // bottom() lie one short of the true edge, but that cancels out in the differences.
    frame.adjust(free.left() - all.left(), free.top() - all.top(), free.right() - all.right(),
                 free.bottom() - all.bottom());
  }
  return frame;
}

CameraBubbleWindow::CameraBubbleWindow(StorageManager& storage, double diameter, BubblePosition position,
                                       std::function<QImage()> latestFrame)
    : UnmanagedPanel(false, Qt::WindowDoesNotAcceptFocus),
      storage_(storage),
      latestFrame_(std::move(latestFrame)),
      currentDiameter_(clampDiameter(diameter)),
      borderColor_(CameraBorder::color(storage_.cameraBorderColor())) {
  setLayer(Layer::front);  // the person's face is never dimmed
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The circle's soft dark fill needs a compositor; without one the disc is plain black.
  auto compositor = CompositorInfo::shared();
  if (compositor && compositor->isCompositing()) setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("Glimmerpad Camera"));
  setCursor(Qt::OpenHandCursor);
  place(initialFrame(mainVisibleFrame(), currentDiameter_, position));

  previewTimer_ = new QTimer(this);
  previewTimer_->setInterval(kPreviewIntervalMs);
  connect(previewTimer_, &QTimer::timeout, this, &CameraBubbleWindow::refreshPreview);
  // Runs from construction on, but refreshPreview() returns at once while the bubble is hidden, so
  // no picture is fetched before showBubble().
  previewTimer_->start();
}

CameraBubbleWindow::~CameraBubbleWindow() = default;

bool CameraBubbleWindow::isWatchingWindow() const { return follower_ && follower_->isWatching(); }

// Keeps frame_, the window's geometry and its round mask in step, so moves and resizes must come
// through here. The mask depends on the size alone and is left as it is by a plain move.
void CameraBubbleWindow::place(const QRectF& frame) {
  const bool resized = frame.size() != frame_.size();
  frame_ = frame;
  setGeometry(UnmanagedPanel::qtGeometryOf(frame_));
  // Only the disc belongs to the panel: clicks beside it reach what lies below.
  if (resized) setMask(QRegion(QRect(QPoint(0, 0), frame_.size().toSize()), QRegion::Ellipse));
  update();
}

bool CameraBubbleWindow::isWithinGlobalRect(const QRectF& rect) const {
  // Right and bottom edges are outside, as for any half-open rectangle.
  const QPointF c = frame_.center();
  return c.x() >= rect.left() && c.x() < rect.right() && c.y() >= rect.top() && c.y() < rect.bottom();
}

// Jumps to the end of a running resize. Stopping an animation early does not emit finished, so the
// final frame is set here; currentDiameter_ already holds the final size because resizeTo() sets
// it before animating.
void CameraBubbleWindow::settleResize() {
  if (!resizeAnimation_) return;
  resizeAnimation_->stop();
  const QPointF centre = frame_.center();
  const double d = currentDiameter_;
  place(QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d));
}

void CameraBubbleWindow::snapToCorner(BubblePosition corner, const QRectF& rect) {
  settleResize();  // the animation would put it back around its old centre
  const double d = currentDiameter_, m = kSnapMargin;
  QPointF origin;
  switch (corner) {
    case BubblePosition::bottomRight:
      origin = {rect.right() - d - m, rect.bottom() - d - m};
      break;
    case BubblePosition::bottomLeft:
      origin = {rect.left() + m, rect.bottom() - d - m};
      break;
    case BubblePosition::topRight:
      origin = {rect.right() - d - m, rect.top() + m};
      break;
    case BubblePosition::topLeft:
      origin = {rect.left() + m, rect.top() + m};
      break;
  }
  place(QRectF(origin, QSizeF(d, d)));
}

void CameraBubbleWindow::lock(std::optional<int64_t> trackingWindowId) {
  // The offset below and the later tracking need the final size; an animation still running would
  // also pull the bubble back to its old centre.
  settleResize();
  isLocked_ = true;
  // Ends a drag in progress, so the next mouse move no longer shifts the bubble.
  dragOffset_.reset();
  setCursor(Qt::ArrowCursor);
  if (!trackingWindowId) return;
  trackedWindowId_ = trackingWindowId;
  const std::optional<QRectF> window = WindowDiscovery::onScreenFrame(*trackingWindowId);
  // The bubble keeps its place relative to the window's bottom-left corner.
  if (window) offsetFromWindow_ = QPointF(frame_.left() - window->left(), frame_.bottom() - window->bottom());
  // Locking again replaces the earlier follower, so two never move the bubble at once.
  delete follower_;
  follower_ = new WindowFollower(*trackingWindowId, window,
                                 [this](const QRectF& moved) { updateTrackedPosition(moved); }, this);
}

// Leaves the bubble where it is, but it no longer follows a window and can be dragged and resized
// again.
void CameraBubbleWindow::unlock() {
  isLocked_ = false;
  setCursor(Qt::OpenHandCursor);
  delete follower_;
  follower_ = nullptr;
  trackedWindowId_.reset();
}

void CameraBubbleWindow::updateTrackedPosition(const QRectF& window) {
  if (!trackedWindowId_) return;
  // The offset is to the bubble's bottom edge, so the diameter comes off to get its top: window
  // bottom 900, offset -20 and diameter 120 put the top at 760.
  const QPointF target(window.left() + offsetFromWindow_.x(),
                       window.bottom() + offsetFromWindow_.y() - currentDiameter_);
  // Moves under a point are not worth a window move.
  if (std::abs(target.x() - frame_.left()) > 1.0 || std::abs(target.y() - frame_.top()) > 1.0)
    place(QRectF(target, frame_.size()));
}

// The circle's top-left corner in pixels of a frame that shows `rect`, which must not be empty
// since both sides divide. For a 1000×500 rectangle at the origin, a 2000×1000 frame and a bubble
// of 100 centred on (900, 400), the scale is 2 and the result (1700, 700).
QPointF CameraBubbleWindow::positionInFrame(const QRectF& rect, const QSizeF& frameSize) const {
  const QPointF c = frame_.center();
  const double sx = frameSize.width() / rect.width(), sy = frameSize.height() / rect.height();
  // Both axes take off half the diameter at the horizontal scale.
  return {(c.x() - rect.left()) * sx - sx * currentDiameter_ / 2, (c.y() - rect.top()) * sy - sx * currentDiameter_ / 2};
}

// Uses the horizontal scale, as positionInFrame() does, so place and size agree: 100 points across
// a width of 1000 become 200 pixels in a frame 2000 wide.
double CameraBubbleWindow::diameterInPixels(double width, double frameWidth) const {
  return frameWidth / width * currentDiameter_;
}

std::vector<CameraBubbleWindow::SizeMenuItem> CameraBubbleWindow::sizeMenuItems() const {
  static const std::pair<const char*, int> presets[] = {
      {"Small — 80px", 80}, {"Medium — 120px", 120}, {"Large — 180px", 180}};
  std::vector<SizeMenuItem> items;
  bool anyChecked = false;
  for (const auto& [title, size] : presets) {
    // Less than 2 points off still counts as the preset: 181 ticks Large, while 150 ticks none and
    // gets the extra "Current — 150px" entry.
    const bool checked = std::abs(currentDiameter_ - size) < 2.0;
    anyChecked = anyChecked || checked;
    items.push_back({QString::fromUtf8(title), size, checked});
  }
  if (!anyChecked) {
    // Size 0 marks an entry that only informs; showSizeMenu() sets it apart with a separator and
    // disables it.
    items.push_back({QStringLiteral("Current — %1px").arg(int64_t(currentDiameter_)), 0, true});
  }
  return items;
}

void CameraBubbleWindow::showSizeMenu(const QPoint& globalPos) {
  if (isLocked_) return;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const SizeMenuItem& item : sizeMenuItems()) {
    if (item.size == 0) menu->addSeparator();
    QAction* action = menu->addAction(item.title);
    action->setCheckable(true);
    action->setChecked(item.checked);
    if (item.size == 0) {
      action->setEnabled(false);
      continue;
    }
    // Copied for the lambda: the item list is gone by the time an entry is chosen, as popup()
    // returns at once.
    const int size = item.size;
    connect(action, &QAction::triggered, this, [this, size] { sizeMenuAction(size); });
  }
  menu->popup(globalPos);
}

void CameraBubbleWindow::sizeMenuAction(int size) { resizeTo(size); }

void CameraBubbleWindow::resizeTo(double diameter) {
  const double d = clampDiameter(diameter);
  // A change of one point or less is dropped: no animation, and nothing is stored.
  if (std::abs(d - currentDiameter_) <= 1.0) return;
  const QPointF centre = frame_.center();
  const double from = currentDiameter_;
  // Set before the animation starts, so whatever reads the diameter sees the final size at once
  // while frame_ catches up step by step.
  currentDiameter_ = d;
  // Two animations running together would each place the bubble at its own size.
  if (resizeAnimation_) resizeAnimation_->stop();
  resizeAnimation_ = new QVariantAnimation(this);
  resizeAnimation_->setDuration(kResizeAnimationMs);
  resizeAnimation_->setStartValue(from);
  resizeAnimation_->setEndValue(d);
  connect(resizeAnimation_, &QVariantAnimation::valueChanged, this, [this, centre](const QVariant& value) {
    // Whole-point sides on the way; the finished handler then sets the exact diameter, which
    // rounding may have missed.
    const double side = std::round(value.toDouble());
    place(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side));
  });
  connect(resizeAnimation_, &QVariantAnimation::finished, this, [this, centre] {
    place(QRectF(centre.x() - currentDiameter_ / 2, centre.y() - currentDiameter_ / 2, currentDiameter_,
                 currentDiameter_));
  });
  resizeAnimation_->start(QAbstractAnimation::DeleteWhenStopped);
  // The stored value is cut to a whole number: 120.7 is kept as 120.
  storage_.setCameraDiameter(int64_t(d));
}

void CameraBubbleWindow::showBubble() {
  // A bubble that was already stopped stays hidden, even when a late caller still asks to show it.
  if (closed_) return;
  show();
  raise();
}

// Ends both sources of change, the follower and the preview timer, and lets go of the last
// picture. The object itself stays; deleting it is up to its owner.
void CameraBubbleWindow::stopAndClose() {
  closed_ = true;
  delete follower_;
  follower_ = nullptr;
  trackedWindowId_.reset();
  previewTimer_->stop();
  shownFrame_ = QImage();
  hide();
}

void CameraBubbleWindow::refreshPreview() {
  if (!isVisible() || !latestFrame_) return;
  const QImage frame = latestFrame_();
  // Copies of one QImage share their cache key, so an unchanged picture costs no repaint. If the
  // camera turns to giving null images, the key changes once and the dark disc shows again.
  if (frame.cacheKey() == shownFrame_.cacheKey()) return;
  shownFrame_ = frame;
  update();
}

// Paints from back to front: the dark disc, the picture clipped to a circle, then the ring. Until
// a first picture arrives the disc stands alone.
void CameraBubbleWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF bounds = rect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 204));
  painter.drawEllipse(bounds);
  const double bw = borderColor_ ? kBorderWidth : 0;
  if (!shownFrame_.isNull()) {
    // The picture shrinks by the ring's width so the ring does not cover its edge; without a ring
    // it fills the disc.
    const QRectF inner = bounds.adjusted(bw, bw, -bw, -bw);
    QPainterPath disc;
    disc.addEllipse(inner);
    painter.save();
    painter.setClipPath(disc);
    painter.drawImage(inner, shownFrame_, coverSource(shownFrame_.size(), inner.size()));
    painter.restore();
  }
  if (borderColor_) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(*borderColor_, bw));
    // A pen paints half its width on either side of its path, so the path lies half a width
    // inside: a pen of 4 then covers exactly the outer 4 points instead of losing 2 to the panel's
    // edge.
    painter.drawEllipse(bounds.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2));
  }
}

void CameraBubbleWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // Works without a lock check here because showSizeMenu() itself refuses while the bubble is
    // locked.
    showSizeMenu(event->globalPosition().toPoint());
    return;
  }
  if (event->button() == Qt::LeftButton && !isLocked_) {
    // Where in the bubble it was grabbed, in Qt's coordinates; keeping this constant stops the
    // bubble from jumping to the pointer.
    dragOffset_ = event->globalPosition() - UnmanagedPanel::qtGeometryOf(frame_).topLeft();
    setCursor(Qt::ClosedHandCursor);
  }
}

void CameraBubbleWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!dragOffset_ || isLocked_) return;
  // Qt's positions are the root window's; the frame is kept in global points.
  const QPointF qtOrigin = event->globalPosition() - *dragOffset_;
  // Only the difference between the wanted and the present Qt position is carried over to the
  // global frame.
  const QPointF shift = qtOrigin - QPointF(UnmanagedPanel::qtGeometryOf(frame_).topLeft());
  place(frame_.translated(shift));
}

void CameraBubbleWindow::mouseReleaseEvent(QMouseEvent*) {
  // Without a drag, or after lock() has ended one, the release changes nothing and the cursor
  // stays as it was set.
  if (!dragOffset_) return;
  dragOffset_.reset();
  setCursor(isLocked_ ? Qt::ArrowCursor : Qt::OpenHandCursor);
}

}  // namespace vm
