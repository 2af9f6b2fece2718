/*
 * Covers one screen with a quarter-black panel and leaves at most one clear hole in it. The
 * factories differ in where the hole comes from: a followed window, a fixed region or none.
 * updateCutout stores the hole in panel coordinates and asks for a repaint, and paintEvent takes
 * it from there.
 */
#include "recordingwindows/RecordingDimWindow.h"

#include <QPainter>

#include "core/WindowDiscovery.h"
#include "core/WindowFollower.h"

namespace vm {

RecordingDimWindow::RecordingDimWindow(const PlatformDisplay& screen)
    : UnmanagedPanel(false, Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput),
      screen_(screen) {
  setLayer(Layer::shade);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("Glimmerpad Recording Dim"));
  setGeometry(UnmanagedPanel::qtGeometryOf(screen_.frame));
  show();
}

RecordingDimWindow* RecordingDimWindow::forWindow(int64_t windowId, const PlatformDisplay& screen) {
  const auto frame = WindowDiscovery::onScreenFrame(windowId);
  if (!frame) return nullptr;
  auto* panel = new RecordingDimWindow(screen);
  panel->updateCutout(*frame);
  // Off screen: the hole stays where the window was last seen.
  panel->follower_ = new WindowFollower(
      windowId, frame, [panel](const QRectF& moved) { panel->updateCutout(moved); }, panel);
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
  // An unset cutout_ equals no rectangle, so the first call gets through.
  if (cutout_ == local) return;
  cutout_ = local;
  update();
}

void RecordingDimWindow::stopAndClose() {
  if (follower_) follower_->stop();
  hide();
}

void RecordingDimWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Source replaces pixels instead of blending: filling the hole with transparent clears it, where
  // the default mode would leave the dark as it was.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.25 * 255)));
  if (cutout_) painter.fillRect(*cutout_, Qt::transparent);
}

}  // namespace vm
