#pragma once
// The person's path through a recording: the webcam bubble and the target picker, the recorder
// (with the bubble composited into the video), the indicator, border and dim panels while it
// runs, and at the stop the summary on the clipboard and a toast. It keeps its state in the
// delegate's recording fields. The recorder's calls block, so they run one after the other on a
// thread of the workflow's own and come back to the main thread before any field or window is
// touched.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/RecordingWorkflow.h"
#include "recording/RecorderVideoOutput.h"
#include "recording/RecordingTarget.h"

namespace vm {

class CameraService;
class RecordingTargetPicker;
class ScreenRecorder;
class SerialQueue;

class HumanRecordingWorkflow : public RecordingWorkflow,
                               public std::enable_shared_from_this<HumanRecordingWorkflow> {
 public:
  // `camera` may be null (no webcam: no bubble, nothing to stop).
  HumanRecordingWorkflow(std::shared_ptr<ScreenRecorder> recorder, std::shared_ptr<RecordingTargetPicker> picker,
                         std::shared_ptr<CameraService> camera);

  void toggleRecording(AppDelegate& delegate) override;
  void stopHumanRecording(AppDelegate& delegate, std::function<void()> finished) override;

  // What the indicator, the status menu and the summary call the target: the application's
  // name, "Full Screen" or "Region (412×300)".
  static QString targetLabel(const RecordingTarget& target);
  // The four lines put on the clipboard when a recording was saved.
  static QString summaryText(const QString& label, const QString& sessionPath);
  // Where the camera circle goes in the recorded frames: the bubble's place and size as shares
  // of the target rectangle (global points).
  static CameraCompositing compositingFor(const QRectF& bubbleFrame, const QRectF& target);

  // How long the bubble waits after starting the camera, so that it opens with a picture.
  static constexpr int kBubbleDelayMs = 300;

 private:
  void startHumanRecording(AppDelegate& delegate);
  void showCameraBubbleForPicker(AppDelegate& delegate);
  void bubbleArrived(AppDelegate& delegate, uint64_t attempt);
  void lockCameraBubbleForTarget(AppDelegate& delegate, const RecordingTarget& target);
  // The attempt (picker, start, recording) has ended: a bubble still on its way is not wanted.
  void endAttempt();
  // Starts the recorder on a worker; `started` or the failure path follows on the main thread.
  void startRecorder(AppDelegate& delegate, const RecordingTarget& chosen, const QString& label);
  void started(AppDelegate& delegate, const RecordingTarget& target, const QString& label,
               const QString& sessionId);
  void showRecordingIndicator(AppDelegate& delegate, const QString& label);
  void showRecordingDim(AppDelegate& delegate, const RecordingTarget& target);
  void closeRecordingWindows(AppDelegate& delegate);
  // Back to idle: the flags, the menu's icon and every recording window.
  void recordingEnded(AppDelegate& delegate);
  // The person's Stop found the recorder no longer recording this session.
  void stoppedElsewhere(AppDelegate& delegate, const QString& sessionId);
  void stopCamera();
  void closeCameraBubble(AppDelegate& delegate);

  std::shared_ptr<ScreenRecorder> recorder_;
  std::shared_ptr<RecordingTargetPicker> picker_;
  std::shared_ptr<CameraService> camera_;
  std::shared_ptr<SerialQueue> recorderCalls_;
  uint64_t attempt_ = 0;     // counts the person's recording attempts
  bool attemptLive_ = false;  // from the picker's opening until cancel, failed start or stop
  std::optional<RecordingTarget> chosenTarget_;  // of the live attempt, once picked
  bool compositingSet_ = false;  // this attempt switched the recorder's camera circle on
  QString sessionId_;  // the person's running recording; empty when none
  int stopsInFlight_ = 0;  // stop tasks whose outcome has not come back yet
};

}  // namespace vm
