/*
 * Runs one picking session: it puts a panel on each display, holds the state they share, and ends
 * by handing a window, display, region or nothing to the completion given to show. handleKey,
 * pickWindow and the region calls either change that state and emit changed, or call finish.
 * Device checks run on a queue of their own and post their results to the main thread, where the
 * controller's state is touched. finish and the destructor both go through dismiss, which clears
 * the session.
 */
#include "recordingwindows/RecordingPickerController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include "core/MainThreadHandOver.h"
#include "core/PlatformStrings.h"
#include "widgets/UnmanagedPanel.h"
#include "core/StorageManager.h"
#include "widgets/ToastWindow.h"
#include "platform/DisplayProvider.h"
#include "recording/media/CaptureSession.h"
#include "recording/media/SerialQueue.h"
#include "recordingwindows/RecordingPickerWindow.h"

namespace vm {

RecordingPickerController::RecordingPickerController(StorageManager& storage,
                                                     std::shared_ptr<CaptureSession> camera,
                                                     std::shared_ptr<CaptureSession> microphone)
    : storage_(storage),
      camera_(std::move(camera)),
      microphone_(std::move(microphone)),
      deviceChecks_(std::make_unique<SerialQueue>("device-check")) {}

// Destruction closes the panels without calling the completion.
RecordingPickerController::~RecordingPickerController() { dismiss(); }

void RecordingPickerController::show(Completion completion) {
  // While a session is open a second call is dropped, its completion included.
  if (isOpen()) return;
  regionMode_ = false;
  proposedRegion_.reset();
  onSelect_ = std::move(completion);
  // Taken once: windows that open, move or close while the picker is shown are not seen.
  windowList_ = selectableWindows(WindowDiscovery::listWindowsByZOrder());
  const auto displays = DisplayProvider::shared() ? DisplayProvider::shared()->displays()
                                                  : std::vector<PlatformDisplay>{};
  // Every screen is captured before the first panel appears, so no backdrop shows a panel.
  std::vector<QImage> backdrops;
  for (const auto& display : displays) backdrops.push_back(UnmanagedPanel::backdropFor(display));
  for (size_t i = 0; i < displays.size(); ++i) {
    auto* window = new RecordingPickerWindow(displays[i], *this, storage_, backdrops[i]);
    window->show();
    windows_.emplace_back(window);
  }
  if (windows_.empty()) {
    // No screen to pick on: nothing can be chosen.
    finish(std::nullopt);
    return;
  }
  windows_.front()->takeKeyboard();
  // Listing the devices may wait on the sound server: on the picker's thread for such checks,
  // off the main thread and off Qt's shared pool.
  QPointer<RecordingPickerController> self(this);
  // The job holds its own references to the sessions and leaves the controller alone; self is
  // looked at only back on the main thread, as the controller may be gone by then.
  deviceChecks_->post([self, camera = camera_, microphone = microphone_] {
    const bool cameraThere = camera && camera->hasDevice();
    const bool microphoneThere = microphone && microphone->hasDevice();
    postToMainThread([self, cameraThere, microphoneThere] {
      if (!self) return;
      self->cameraConnected_ = cameraThere;
      self->microphoneConnected_ = microphoneThere;
      emit self->changed();
    });
  });
}

void RecordingPickerController::enterRegionMode() {
  regionMode_ = true;
  proposedRegion_.reset();
  emit changed();
}

void RecordingPickerController::exitRegionMode() {
  regionMode_ = false;
  proposedRegion_.reset();
  for (auto& window : windows_)
    if (window) window->unsetCursor();
  emit changed();
}

void RecordingPickerController::proposeRegion(const QRectF& rect) {
  proposedRegion_ = rect;
  emit changed();
}

void RecordingPickerController::clearProposedRegion() {
  proposedRegion_.reset();
  emit changed();
}

void RecordingPickerController::confirmRegion() {
  if (!proposedRegion_) return;
  // The centre decides the display: with screens meeting at x 1920, a region from 1800 to 2100 has
  // its centre at 1950 and belongs to the right one.
  const QRectF region = *proposedRegion_;
  finish(RecordingTarget::region(region, displayAt(region.center())));
}

void RecordingPickerController::enableWhenPermitted(std::shared_ptr<CaptureSession> session,
                                                    std::function<void()> enable, PlatformStrings::Device device) {
  QPointer<RecordingPickerController> self(this);
  // Opening the device to ask takes a moment, and waits for the device's own queue: on the
  // picker's thread for such checks, off the main thread and off Qt's shared pool.
  deviceChecks_->post([=] {
    const bool permitted = session && session->requestPermission();
    // A granted request proves the device is there, so hasDevice is asked only after a refusal. A
    // null session gives false both times and is reported as absent.
    const bool present = permitted || (session && session->hasDevice());
    postToMainThread([=] {
      // enable runs even when the controller is gone by now: the callers' functions hold only the
      // storage, which must outlive any check under way.
      if (permitted) {
        enable();
      } else {
        // What is true of the device: not there at all, or there and not opening.
        const auto notice = PlatformStrings::deviceNotice(device, present);
        ToastWindow::showRich(notice.title, notice.subtitle,
                              device == PlatformStrings::Device::camera ? QStringLiteral("video.slash")
                                                                        : QStringLiteral("mic.slash"),
                              4);
      }
      if (self) emit self->changed();
    });
  });
}

void RecordingPickerController::toggleMic() {
  // Turning off needs no device and takes effect at once; turning on waits for
  // enableWhenPermitted, and the setting stays off if that is refused.
  if (storage_.enableMic()) {
    storage_.setEnableMic(false);
    emit changed();
    return;
  }
  enableWhenPermitted(
      microphone_, [&storage = storage_] { storage.setEnableMic(true); }, PlatformStrings::Device::microphone);
}

void RecordingPickerController::toggleCamera() {
  if (storage_.enableCamera()) {
    storage_.setEnableCamera(false);
    emit changed();
    return;
  }
  enableWhenPermitted(
      camera_, [&storage = storage_] { storage.setEnableCamera(true); }, PlatformStrings::Device::camera);
}

void RecordingPickerController::toggleCursor() {
  storage_.setShowCursorInRecording(!storage_.showCursorInRecording());
  emit changed();
}

bool RecordingPickerController::handleKey(int key, const QString& text, QPointF pointer) {
  if (key == Qt::Key_Escape) {
    // Esc steps back one level: out of region mode first, even with a region drawn, and only from
    // window picking does it end the session.
    if (regionMode_) {
      exitRegionMode();
    } else {
      finish(std::nullopt);
    }
    return true;
  }
  if (key == Qt::Key_Space && proposedRegion_) {
    confirmRegion();
    return true;
  }
  // Letters by their key, whatever the modifiers: with Ctrl still held from the hotkey the text is
  // a control character ("\x04" for D). Keys outside A to Z fall back to the text.
  const QString letter = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(u'a' + (key - Qt::Key_A)))
                                                               : text.toLower();
  // D has three cases: it enters region mode, drops a drawn region so another can be dragged, or,
  // with none drawn yet, does nothing but still counts as handled.
  if (letter == QLatin1String("d")) {
    if (!regionMode_) {
      enterRegionMode();
    } else if (proposedRegion_) {
      clearProposedRegion();
    }
    return true;
  }
  if (letter == QLatin1String("f")) {
    // In region mode F is reported as not handled.
    if (regionMode_) return false;
    finish(RecordingTarget::fullScreen(displayAt(pointer)));
    return true;
  }
  if (letter == QLatin1String("c")) {
    toggleCamera();
    return true;
  }
  if (letter == QLatin1String("m")) {
    toggleMic();
    return true;
  }
  if (letter == QLatin1String("x")) {
    toggleCursor();
    return true;
  }
  return false;
}

std::optional<WindowInfo> RecordingPickerController::windowAt(QPointF point) const {
  // The first match wins, so where windows overlap, the order of the list taken in show decides.
  for (const WindowInfo& window : windowList_) {
    if (QRectF(window.x, window.y, window.width, window.height).contains(point)) return window;
  }
  return std::nullopt;
}

void RecordingPickerController::pickWindow(QPointF point) {
  // A point on no listed window leaves the picker open.
  if (auto window = windowAt(point)) finish(RecordingTarget::window(window->appName, window->windowId));
}

std::optional<QRectF> RecordingPickerController::dragRegion(QPointF from, QPointF to) {
  // The corners are sorted, so the drag may go any way: (300, 200) to (100, 50) gives origin (100,
  // 50) and size 200 by 150. One side below the minimum is enough to refuse it.
  const QRectF rect(QPointF(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                    QSizeF(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())));
  if (rect.width() < kMinRegionSide || rect.height() < kMinRegionSide) return std::nullopt;
  return rect;
}

QString RecordingPickerController::instructions() const {
  // One text per state, in step with handleKey: a key changed there must change here too.
  if (!regionMode_) {
    return QStringLiteral("  Click a window  ·  D draw region  ·  F full display  ·  C camera  ·  M mic  ·  X cursor  ·  Esc cancel  ");
  }
  if (!proposedRegion_) return QStringLiteral("  Drag to select region  ·  Esc back  ");
  return QStringLiteral("  Space to start recording  ·  D redraw  ·  Esc back  ");
}

std::vector<WindowInfo> RecordingPickerController::selectableWindows(const std::vector<WindowInfo>& windows) {
  std::vector<WindowInfo> selectable;
  for (const WindowInfo& window : windows) {
    if (window.appName == QLatin1String("glimmerpad") || window.appName == QLatin1String("Glimmerpad")) continue;
    if (window.width <= kMinWindowSide || window.height <= kMinWindowSide) continue;
    selectable.push_back(window);
  }
  return selectable;
}

uint32_t RecordingPickerController::displayAt(QPointF point) {
  const auto provider = DisplayProvider::shared();
  const auto displays = provider ? provider->displays() : std::vector<PlatformDisplay>{};
  for (const PlatformDisplay& display : displays) {
    if (display.frame.contains(point)) return display.id;
  }
  // A point in a gap between displays falls back to the first one; 0 is returned when there are no
  // displays at all.
  return displays.empty() ? 0 : displays.front().id;
}

void RecordingPickerController::finish(std::optional<RecordingTarget> target) {
  // Moved out first, because dismiss clears onSelect_. The completion runs last, with the panels
  // hidden and the state reset, so what it starts does not meet a picker still on screen.
  Completion completion = std::move(onSelect_);
  dismiss();
  if (completion) completion(std::move(target));
}

void RecordingPickerController::dismiss() {
  regionMode_ = false;
  proposedRegion_.reset();
  onSelect_ = nullptr;
  // The list is emptied before a panel is hidden, so code reached from hide finds no panels.
  // deleteLater keeps each panel alive until control is back in the event loop, so one whose own
  // handler led here can finish it.
  auto windows = std::move(windows_);
  windows_.clear();
  for (auto& window : windows) {
    if (!window) continue;
    window->hide();
    window->deleteLater();
  }
}

}  // namespace vm
