/*
 * Draws a translucent red ring just outside a recorded window, display or region. The factories
 * supply the area in global points, and place turns it into the panel's geometry, mask and a
 * repaint; for a window, a follower calls place again as it moves. frame_ is the state that place
 * and painting share, so it is set before the ring is built from its size.
 */
#include "recordingwindows/RecordingBorderWindow.h"

#include <QPainter>
#include <QPainterPath>

#include "core/SystemColors.h"
#include "core/WindowDiscovery.h"
#include "core/WindowFollower.h"
#include "platform/DisplayProvider.h"

namespace vm {

namespace {

QPainterPath ringPath(const QSizeF& size) {
  const double half = RecordingBorderWindow::kLineWidth / 2;
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(half, half, -half, -half),
                      RecordingBorderWindow::kCornerRadius, RecordingBorderWindow::kCornerRadius);
  return path;
}

}  // namespace

RecordingBorderWindow::RecordingBorderWindow(const QRectF& globalRect)
    : UnmanagedPanel(false, Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("Glimmerpad Recording Border"));
  place(globalRect);
  show();
}

RecordingBorderWindow* RecordingBorderWindow::forWindow(int64_t windowId) {
  const auto frame = WindowDiscovery::onScreenFrame(windowId);
  if (!frame) return nullptr;
  auto* border = new RecordingBorderWindow(*frame);
  // Off screen: the frame stays where the window was last seen.
  border->follower_ = new WindowFollower(
      windowId, frame, [border](const QRectF& moved) { border->place(moved); }, border);
  return border;
}

RecordingBorderWindow* RecordingBorderWindow::forDisplay(uint32_t displayId) {
  QRectF bounds;
  if (auto provider = DisplayProvider::shared()) {
    for (const PlatformDisplay& display : provider->displays()) {
      if (display.id == displayId) bounds = display.frame;
    }
  }
  return new RecordingBorderWindow(bounds);
}

RecordingBorderWindow* RecordingBorderWindow::forRegion(const QRectF& globalRect) {
  return new RecordingBorderWindow(globalRect);
}

void RecordingBorderWindow::place(const QRectF& globalRect) {
  const QRectF frame = frameAround(globalRect);
  if (frame == frame_) return;
  frame_ = frame;
  setGeometry(UnmanagedPanel::qtGeometryOf(frame_));
  // Only the ring belongs to the panel: the inside is not drawn over, with or without compositor.
  QPainterPathStroker stroker;
  // One point wider than the line on either side, so its smoothed edges survive the mask. Along
  // the straight sides it reaches 4 in from the edge, short of the recorded area at 5 (kOutset).
  stroker.setWidth(kLineWidth + 2);
  setMask(QRegion(stroker.createStroke(ringPath(frame_.size())).toFillPolygon().toPolygon()));
  update();
}

void RecordingBorderWindow::stopAndClose() {
  // Null for displays and regions, which are not followed.
  if (follower_) follower_->stop();
  hide();
}

void RecordingBorderWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(SystemColors::red().withAlpha(0.7).toQColor(), kLineWidth));
  painter.drawPath(ringPath(frame_.size()));
}

}  // namespace vm
