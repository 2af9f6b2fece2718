#pragma once
// The recording target picker: a dimmed, click-catching panel on every screen. In window mode
// the window under the pointer is highlighted and a click picks it; D switches to region mode
// (drag a rectangle of at least 50 x 50 points, Space confirms it); F picks the display under the
// pointer; C, M and X flip the camera, microphone and cursor preferences; Esc leaves region mode
// or cancels. Main thread only. Positions are global points.
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/PlatformStrings.h"
#include "core/WindowDiscovery.h"
#include "recordingwindows/RecordingTargetPicker.h"

namespace vm {

class CaptureSession;
class RecordingPickerWindow;
class SerialQueue;
class StorageManager;

class RecordingPickerController : public QObject, public RecordingTargetPicker {
  Q_OBJECT

 public:
  static constexpr double kMinRegionSide = 50;
  static constexpr double kMinWindowSide = 50;

  // The sessions answer whether the camera and microphone can be used before their toggles go
  // on; null sessions never can.
  // `storage` holds the toggles' settings.
  RecordingPickerController(StorageManager& storage, std::shared_ptr<CaptureSession> camera,
                            std::shared_ptr<CaptureSession> microphone);
  ~RecordingPickerController() override;

  void show(Completion completion) override;
  bool isOpen() const { return !windows_.empty(); }
  const std::vector<QPointer<RecordingPickerWindow>>& windows() const { return windows_; }

  bool isRegionMode() const { return regionMode_; }
  std::optional<QRectF> proposedRegion() const { return proposedRegion_; }
  void enterRegionMode();
  void exitRegionMode();
  void proposeRegion(const QRectF& rect);
  void clearProposedRegion();
  void confirmRegion();
  void toggleMic();
  void toggleCamera();
  void toggleCursor();

  // Input from the panels. A key press returns whether it was one of the picker's keys.
  bool handleKey(int key, const QString& text, QPointF pointer);
  // The front selectable window under `point`.
  std::optional<WindowInfo> windowAt(QPointF point) const;
  void pickWindow(QPointF point);
  // The region a drag from `from` to `to` spans; none when it is too small to propose.
  static std::optional<QRectF> dragRegion(QPointF from, QPointF to);

  // The instructions line of the current mode.
  QString instructions() const;
  // Whether a camera and a microphone are connected, looked up off the main thread each time the
  // picker opens; none until known. The badges show what the recording will do with them.
  std::optional<bool> cameraConnected() const { return cameraConnected_; }
  std::optional<bool> microphoneConnected() const { return microphoneConnected_; }

  // Windows of other applications larger than 50 x 50 points, front to back.
  static std::vector<WindowInfo> selectableWindows(const std::vector<WindowInfo>& windows);
  // The display containing `point`, or the primary one.
  static uint32_t displayAt(QPointF point);

 signals:
  void changed();

 private:
  void finish(std::optional<RecordingTarget> target);
  void dismiss();
  // Turns a device preference on only when the device can be used (asked off the main thread).
  // Otherwise a notice says why: no such device connected, or one that does not open.
  void enableWhenPermitted(std::shared_ptr<CaptureSession> session, std::function<void()> enable,
                           PlatformStrings::Device device);

  StorageManager& storage_;
  std::shared_ptr<CaptureSession> camera_;
  std::shared_ptr<CaptureSession> microphone_;
  std::vector<QPointer<RecordingPickerWindow>> windows_;
  Completion onSelect_;
  bool regionMode_ = false;
  std::optional<QRectF> proposedRegion_;
  std::vector<WindowInfo> windowList_;
  std::optional<bool> cameraConnected_;
  std::optional<bool> microphoneConnected_;
  // Last: its checks finish before the rest goes.
  std::unique_ptr<SerialQueue> deviceChecks_;
};

}  // namespace vm
