#pragma once
// The person's path through a recording: the target picker, the recorder, the indicator while
// it runs, and at the stop the summary on the clipboard and a toast. It keeps its state in the
// delegate's recording fields. The recorder's calls block, so they run on a worker and come
// back to the main thread before any field or window is touched.
#include <QString>

#include <functional>
#include <memory>

#include "app/RecordingWorkflow.h"
#include "recording/RecordingTarget.h"

namespace vm {

class CameraService;
class RecordingTargetPicker;
class ScreenRecorder;

class HumanRecordingWorkflow : public RecordingWorkflow,
                               public std::enable_shared_from_this<HumanRecordingWorkflow> {
 public:
  // `camera` may be null (no webcam session to stop).
  HumanRecordingWorkflow(std::shared_ptr<ScreenRecorder> recorder, std::shared_ptr<RecordingTargetPicker> picker,
                         std::shared_ptr<CameraService> camera);

  void toggleRecording(AppDelegate& delegate) override;
  void stopHumanRecording(AppDelegate& delegate, std::function<void()> finished) override;

  // What the indicator, the status menu and the summary call the target: the application's
  // name, "Full Screen" or "Region (412×300)".
  static QString targetLabel(const RecordingTarget& target);
  // The four lines put on the clipboard when a recording was saved.
  static QString summaryText(const QString& label, const QString& sessionPath);

 private:
  void startHumanRecording(AppDelegate& delegate);
  void started(AppDelegate& delegate, const RecordingTarget& target, const QString& label);
  void showRecordingIndicator(AppDelegate& delegate, const QString& label);
  void showRecordingDim(AppDelegate& delegate, const RecordingTarget& target);
  void closeRecordingWindows(AppDelegate& delegate);
  void stopCamera();

  std::shared_ptr<ScreenRecorder> recorder_;
  std::shared_ptr<RecordingTargetPicker> picker_;
  std::shared_ptr<CameraService> camera_;
};

}  // namespace vm
