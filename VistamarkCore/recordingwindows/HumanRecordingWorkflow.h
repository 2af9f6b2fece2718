#pragma once
// The person's path through a recording: the webcam bubble and the target picker, the recorder
// (with the bubble composited into the video), the indicator, border and dim panels while it
// runs, and at the stop the summary on the clipboard and a toast. It alone holds the person's
// recording state and windows; the shell asks it through RecordingWorkflow. The recorder's calls
// block, so they run one after the other on a thread of the workflow's own, and the camera's
// checks on another; both come back to the main thread before any state or window is touched,
// and neither keeps the workflow alive.
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/RecordingWorkflow.h"
#include "recording/RecorderVideoOutput.h"
#include "recording/ScreenRecorder.h"
#include "recording/RecordingTarget.h"

namespace vm {

class CameraBubbleWindow;
class CameraService;
class RecordingBorderWindow;
class RecordingDimWindow;
class RecordingIndicatorWindow;
class RecordingTargetPicker;
class ScreenRecorder;
class SerialQueue;
class StorageManager;

class HumanRecordingWorkflow : public RecordingWorkflow,
                               public std::enable_shared_from_this<HumanRecordingWorkflow> {
 public:
  // `camera` may be null (no webcam: no bubble, nothing to stop). `storage` holds the camera's
  // settings and the sessions folder.
  HumanRecordingWorkflow(StorageManager& storage, std::shared_ptr<ScreenRecorder> recorder,
                         std::shared_ptr<RecordingTargetPicker> picker, std::shared_ptr<CameraService> camera);
  // Waits for the camera check and the recorder call under way, if any.
  ~HumanRecordingWorkflow() override;

  void toggleRecording() override;
  bool isRecording() const override { return recording_; }
  QString recordingLabel() const override { return label_; }
  void setStateChangedHandler(std::function<void()> changed) override { stateChanged_ = std::move(changed); }
  void stopForQuit(std::function<void()> finished) override;
  bool hasWorkRunning() const override { return *callsRunning_ > 0; }

  // Starts stopping the person's recording; `finished` runs on the main thread once the stop has
  // ended, whether it succeeded or not.
  void stopHumanRecording(std::function<void()> finished);

  // From the picker's opening until the recording runs or the attempt ends.
  bool isStartingRecording() const override { return starting_; }
  // The windows of the running recording; null (empty) when none is shown.
  RecordingIndicatorWindow* indicator() const;
  RecordingBorderWindow* border() const;
  CameraBubbleWindow* cameraBubble() const;
  std::vector<RecordingDimWindow*> dimWindows() const;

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
  struct Outcome {
    bool ok = false;
    QString value;  // the call's result, or the error's description
  };
  // Runs `work` on the recorder-calls thread, then `done` with its outcome on the main thread.
  void inBackground(std::function<QString()> work, std::function<void(Outcome)> done);

  void startHumanRecording();
  void picked(std::optional<RecordingTarget> target);
  void showCameraBubbleForPicker();
  void cameraChecked(uint64_t attempt, bool permitted, bool present);
  void bubbleArrived(uint64_t attempt);
  void lockCameraBubbleForTarget(const RecordingTarget& target);
  // The attempt (picker, start, recording) has ended: a bubble still on its way is not wanted.
  void endAttempt();
  // Starts the recorder on the recorder-calls thread; `started` or the failure path follows.
  void startRecorder(const RecordingTarget& chosen, const QString& label);
  void startFailed(const Outcome& outcome, const QString& notSaved);
  void started(const RecordingTarget& target, const QString& label, const QString& sessionId);
  void showRecordingIndicator(const QString& label);
  void showRecordingDim(const RecordingTarget& target);
  void closeRecordingWindows();
  void setState(bool recording, bool starting, const QString& label);
  // Back to idle: the state, the menu's icon and every recording window.
  void recordingEnded();
  void stopped(const Outcome& outcome, const QString& sessionId, const QString& label,
               const ScreenRecorder::Stopped& report);
  // The person's Stop found the recorder no longer recording this session.
  void stoppedElsewhere(const QString& sessionId);
  void stopCamera();
  void closeCameraBubble();

  StorageManager& storage_;
  std::shared_ptr<ScreenRecorder> recorder_;
  std::shared_ptr<RecordingTargetPicker> picker_;
  std::shared_ptr<CameraService> camera_;
  // Declared after everything their work reads back on the main thread, before nothing it uses.
  std::unique_ptr<SerialQueue> recorderCalls_;
  std::unique_ptr<SerialQueue> cameraChecks_;
  std::shared_ptr<std::atomic<int>> callsRunning_ = std::make_shared<std::atomic<int>>(0);

  // The person's recording as the shell sees it.
  bool recording_ = false;
  bool starting_ = false;
  QString label_;  // an application name, "Full Screen" or a region label
  std::function<void()> stateChanged_;
  bool quitting_ = false;

  // Its windows while it runs (the bubble from the picker on).
  QPointer<RecordingIndicatorWindow> indicator_;
  QPointer<RecordingBorderWindow> border_;
  QPointer<CameraBubbleWindow> bubble_;
  std::vector<QPointer<RecordingDimWindow>> dimWindows_;

  uint64_t attempt_ = 0;     // counts the person's recording attempts
  bool attemptLive_ = false;  // from the picker's opening until cancel, failed start or stop
  std::optional<RecordingTarget> chosenTarget_;  // of the live attempt, once picked
  bool compositingSet_ = false;  // this attempt switched the recorder's camera circle on
  QString sessionId_;  // the person's running recording; empty when none
  int stopsInFlight_ = 0;  // stop tasks whose outcome has not come back yet
};

}  // namespace vm
