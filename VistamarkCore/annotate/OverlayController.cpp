#include "annotate/OverlayController.h"

#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "annotate/MarkerManager.h"
#include "annotate/SnapshotSubmitter.h"
#include "annotate/OverlayNSView.h"
#include "annotate/OverlayWindow.h"
#include "core/Log.h"
#include "core/SendTargets.h"
#include "platform/CompositorInfo.h"
#include "platform/DisplayProvider.h"
#include "platform/PlatformError.h"
#include "platform/ScreenGrabber.h"

namespace vm {

namespace {

OverlayNSView* canvasOf(OverlayWindow* window) {
  return window ? qobject_cast<OverlayNSView*>(window->contentView()) : nullptr;
}

// Without a compositor the panel cannot be translucent: it shows the screen as it was just
// before opening. A failed capture leaves the panel plainly dimmed.
QImage backdropFor(const PlatformDisplay& display) {
  auto compositor = CompositorInfo::shared();
  if (compositor && compositor->isCompositing()) return {};
  auto grabber = ScreenGrabber::shared();
  if (!grabber) return {};
  try {
    return grabber->captureDisplay(display.id, display.pixelSize, false);
  } catch (const PlatformError& error) {
    Log::line(QStringLiteral("glimmerpad: overlay backdrop capture failed: ") + error.message());
    return {};
  }
}

// One round trip on Qt's own X connection: every request sent before it (the unmaps) has been
// handled by the server when it returns.
void syncWithXServer() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

OverlayController& OverlayController::shared() { return *sharedPointer(); }

std::shared_ptr<OverlayController> OverlayController::sharedPointer() {
  static std::shared_ptr<OverlayController> instance(
      new OverlayController(MarkerManager::shared()));
  return instance;
}

OverlayController::OverlayController(MarkerManager& markerManager)
    : markerManager_(markerManager) {
  markerManager_.submitter().setOverlayHider(&hider_);
}

void OverlayController::showOverlay() {
  if (!overlayWindows_.empty()) return;

  markerManager_.setOverlayActive(true);
  markerManager_.clearAll();
  markerManager_.setMarkupMode(false);
  markerManager_.setCurrentTool(AnnotationTool::region);
  if (markerManager_.directSendMode()) {
    auto running = SendTargets::shared().runningTargetsOrdered();
    markerManager_.setCurrentSendTarget(running.empty() ? std::nullopt
                                                        : std::optional(running.front()));
  } else {
    markerManager_.setCurrentSendTarget(std::nullopt);
  }

  auto provider = DisplayProvider::shared();
  const auto displays = provider ? provider->displays() : std::vector<PlatformDisplay>{};
  // Capture every screen before the first panel appears, so no backdrop shows another panel.
  std::vector<QImage> backdrops;
  for (const auto& display : displays) backdrops.push_back(backdropFor(display));

  for (size_t i = 0; i < displays.size(); ++i) {
    auto* window = new OverlayWindow(displays[i], markerManager_, backdrops[i]);
    auto* view = new OverlayNSView(QRectF(QPointF(0, 0), displays[i].frame.size()),
                                   markerManager_, window);
    window->setContentView(view);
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

void OverlayController::applySpotlightToAll(bool on) {
  for (auto* window : overlayWindows_)
    if (auto* view = canvasOf(window)) view->refreshSpotlightUI(on);
}

void OverlayController::applyOcrToAll(bool on) {
  for (auto* window : overlayWindows_)
    if (auto* view = canvasOf(window)) view->refreshOcrUI(on);
}

void OverlayController::applyImageToAll(bool on) {
  for (auto* window : overlayWindows_)
    if (auto* view = canvasOf(window)) view->refreshImageUI(on);
}

void OverlayController::applySendToAll(bool on) {
  for (auto* window : overlayWindows_)
    if (auto* view = canvasOf(window)) view->refreshSendUI(on);
}

void OverlayController::applyMarkupToAll(bool on) {
  for (auto* window : overlayWindows_)
    if (auto* view = canvasOf(window)) view->refreshMarkupUI(on);
}

void OverlayController::hideOverlay() {
  markerManager_.setOverlayActive(false);
  auto windows = std::move(overlayWindows_);
  overlayWindows_.clear();
  for (auto* window : windows) {
    window->hide();
    // Later: the event being handled may belong to one of them.
    window->deleteLater();
  }
}

void OverlayController::cancelOverlay() {
  markerManager_.clearAll();
  hideOverlay();
}

void OverlayController::toggleOverlay() {
  // A submit is capturing the screens: neither open a new pass nor start another submit.
  if (markerManager_.isSubmitting()) return;
  if (overlayWindows_.empty()) {
    showOverlay();
    return;
  }
  if (!markerManager_.markers().empty()) {
    if (auto* view = canvasOf(overlayWindows_.front())) view->doSubmit();
    return;
  }
  markerManager_.clearAll();
  hideOverlay();
}

QCoro::Task<> OverlayController::hideOverlayAndSync() {
  hideOverlay();
  syncWithXServer();
  co_return;
}

QCoro::Task<> OverlayController::Hider::hideOverlay() {
  co_await controller_.hideOverlayAndSync();
}

}  // namespace vm
