/*
 * Lays a dark, click-through panel over one screen, with an optional hole that shows the recorded
 * target undimmed. The factories choose the hole: one that follows a window by polling, a fixed
 * one, or none; both kinds of hole go through updateCutout, and paintEvent cuts it out.
 */
#include "recording/ui/RecordingDimWindow.h"

#include <QPainter>
#include <QTimer>

#include "widgets/ScreenPanel.h"
#include "core/WindowDiscovery.h"

namespace vm {

RecordingDimWindow::RecordingDimWindow(const PlatformDisplay& screen)
    : QWidget(nullptr, ScreenPanel::flags() | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput),
      screen_(screen) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("Glimmerpad Recording Dim"));
  setGeometry(ScreenPanel::qtGeometry(screen_.frame));
  show();
}

// Null when the window is not on screen at the call; otherwise the caller gets a panel without a
// parent, already shown.
RecordingDimWindow* RecordingDimWindow::forWindow(int64_t windowId, const PlatformDisplay& screen) {
  const auto frame = WindowDiscovery::onScreenFrame(windowId);
  if (!frame) return nullptr;
  auto* panel = new RecordingDimWindow(screen);
  panel->updateCutout(*frame);
  panel->trackingTimer_ = new QTimer(panel);
  // Integer division gives 16 ms, about 62 polls a second; updateCutout skips the repaint while
  // the window stands still.
  panel->trackingTimer_->setInterval(1000 / 60);
  connect(panel->trackingTimer_, &QTimer::timeout, panel, [panel, windowId] {
    // Off screen: the hole stays where the window was last seen.
    if (auto frame = WindowDiscovery::onScreenFrame(windowId)) panel->updateCutout(*frame);
  });
  panel->trackingTimer_->start();
  return panel;
}

RecordingDimWindow* RecordingDimWindow::forRegion(const QRectF& globalRect, const PlatformDisplay& screen) {
  auto* panel = new RecordingDimWindow(screen);
  panel->updateCutout(globalRect);
  return panel;
}

RecordingDimWindow* RecordingDimWindow::forOtherMonitor(const PlatformDisplay& screen) {
  return new RecordingDimWindow(screen);
}

void RecordingDimWindow::updateCutout(const QRectF& globalRect) {
  // A rectangle on another screen lands outside this panel, which then stays dark all over.
  const QRectF local = globalRect.translated(-screen_.frame.topLeft());
  if (cutout_ == local) return;
  cutout_ = local;
  update();
}

void RecordingDimWindow::stopAndClose() {
  if (trackingTimer_) trackingTimer_->stop();
  hide();
}

void RecordingDimWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Source replaces pixels instead of blending them; under the default mode the transparent fill
  // below would change nothing and leave no hole.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.25 * 255)));
  if (cutout_) painter.fillRect(*cutout_, Qt::transparent);
}

}  // namespace vm
