/*
 * Opens and closes the annotate overlay, with one window and one canvas for each display. A
 * non-empty overlayWindows_ is what counts as open, and it steers both showOverlay() and
 * toggleOverlay(). Showing first resets the shared state and only then builds the canvases,
 * because they read their modes from it when constructed. Closing for a submit keeps the markers,
 * whereas cancelling clears them first. The submit reaches hideOverlay() through hider_, which
 * stays registered until the controller is destroyed.
 */
#include "annotate/OverlayController.h"

#include <QTimer>

#include "annotate/MarkerManager.h"
#include "annotate/SnapshotSubmitter.h"
#include "annotate/OverlayNSView.h"
#include "annotate/OverlayWindow.h"
#include "core/Log.h"
#include "core/SendTargets.h"
#include "platform/CompositorInfo.h"
#include "platform/DisplayProvider.h"
#include "platform/NativeWindowControl.h"
#include "platform/PlatformError.h"
#include "platform/ScreenGrabber.h"
#include "widgets/UnmanagedPanel.h"

namespace vm {

namespace {

OverlayNSView* canvasOf(OverlayWindow* window) {
  return window ? qobject_cast<OverlayNSView*>(window->contentView()) : nullptr;
}


}  // namespace

OverlayController::OverlayController(std::shared_ptr<MarkerManager> markerManager,
                                     SendTargets& sendTargets)
    : markerManager_(std::move(markerManager)), sendTargets_(sendTargets) {
  markerManager_->submitter().setOverlayHider(&hider_);
}

OverlayController::~OverlayController() {
  // hider_ dies with this object while the shared state may live on, so the pointer handed over in
  // the constructor is withdrawn first.
  markerManager_->submitter().setOverlayHider(nullptr);
  // Each canvas is a child of its window and goes with it. markerManager_ is still held here, so a
  // note left open can be committed.
  for (auto* window : overlayWindows_) delete window;
}

void OverlayController::showOverlay() {
  if (!overlayWindows_.empty()) return;

  markerManager_->setOverlayActive(true);
  markerManager_->clearAll();
  markerManager_->setMarkupMode(false);
  markerManager_->setCurrentTool(AnnotationTool::region);
  if (markerManager_->directSendMode()) {
    // Chosen before the canvases are built, so their Send buttons start with the right title.
    auto running = sendTargets_.runningTargetsOrdered();
    markerManager_->setCurrentSendTarget(running.empty() ? std::nullopt
                                                        : std::optional(running.front()));
  } else {
    markerManager_->setCurrentSendTarget(std::nullopt);
  }

  auto provider = DisplayProvider::shared();
  const auto displays = provider ? provider->displays() : std::vector<PlatformDisplay>{};
  // Capture every screen before the first panel appears, so no backdrop shows another panel.
  std::vector<QImage> backdrops;
  for (const auto& display : displays) backdrops.push_back(UnmanagedPanel::backdropFor(display));

  for (size_t i = 0; i < displays.size(); ++i) {
    auto* window = new OverlayWindow(displays[i], backdrops[i]);
    // The canvas starts at (0, 0) of its own panel whatever the display's origin: a 2560 wide
    // display at x = 1920 gets a canvas from 0 to 2560.
    auto* view = new OverlayNSView(QRectF(QPointF(0, 0), displays[i].frame.size()),
                                   *markerManager_, sendTargets_, window);
    window->setContentView(view);
    // Escape that nothing else took, on the panel or its canvas.
    QObject::connect(window, &OverlayWindow::cancelRequested, window, [this] { cancelOverlay(); });
    QObject::connect(view, &OverlayNSView::cancelRequested, window, [this] { cancelOverlay(); });
    window->show();
    window->raise();
    overlayWindows_.push_back(window);
  }
  if (overlayWindows_.empty()) return;

  QPointer<OverlayWindow> first = overlayWindows_.front();
  first->takeKeyboard();
  // Once more after the current event: showing may have moved the focus meanwhile.
  QTimer::singleShot(0, first, [first] {
    if (first) first->takeKeyboard();
  });
}

void OverlayController::hideOverlay() {
  markerManager_->setOverlayActive(false);
  // Emptied before the windows are touched, so code that runs meanwhile finds the overlay closed.
  auto windows = std::move(overlayWindows_);
  overlayWindows_.clear();
  for (auto* window : windows) {
    window->hide();
    // Later: the event being handled may belong to one of them.
    window->deleteLater();
  }
}

void OverlayController::cancelOverlay() {
  markerManager_->clearAll();
  hideOverlay();
}

void OverlayController::toggleOverlay() {
  // A submit is capturing the screens: neither open a new pass nor start another submit.
  if (markerManager_->isSubmitting()) return;
  if (overlayWindows_.empty()) {
    showOverlay();
    return;
  }
  if (!markerManager_->markers().empty()) {
    if (auto* view = canvasOf(overlayWindows_.front())) view->doSubmit();
    return;
  }
  markerManager_->clearAll();
  hideOverlay();
}

QCoro::Task<> OverlayController::hideOverlayAndSync() {
  hideOverlay();
  // Hiding only sends requests to the window system; the sync waits until they are handled.
  // Nothing here suspends, so the work is done when the call returns.
  if (auto control = NativeWindowControl::shared()) control->sync();
  co_return;
}

QCoro::Task<> OverlayController::Hider::hideOverlay() {
  co_await controller_.hideOverlayAndSync();
}

}  // namespace vm
