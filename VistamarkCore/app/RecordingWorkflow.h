#pragma once
// The person's recording workflow as the shell sees it. The workflow owns the person's recording
// state and windows; the shell only asks it what to show and tells it what the person chose.
// Main thread only.
#include <QString>

#include <functional>

namespace vm {

class RecordingWorkflow {
 public:
  virtual ~RecordingWorkflow() = default;
  // Starts the person's recording flow when none runs, otherwise starts stopping the running one
  // without waiting.
  virtual void toggleRecording() = 0;
  // Whether the person's recording runs: from its start until its stop has come back.
  virtual bool isRecording() const = 0;
  // From the target picker's opening until the recording runs or the attempt ends.
  virtual bool isStartingRecording() const { return false; }
  // What the status menu calls the running recording: an application name, "Full Screen" or a
  // region label; empty when none runs.
  virtual QString recordingLabel() const = 0;
  // Called on the main thread each time isRecording() or recordingLabel() changes.
  virtual void setStateChangedHandler(std::function<void()> changed) = 0;
  // The application quits: no new recording starts from now on, and whatever recording runs
  // (the person's or an agent's) is stopped. `finished` runs on the main thread once that stop
  // has ended, whether it succeeded or not (at once when nothing runs).
  virtual void stopForQuit(std::function<void()> finished) = 0;
  // Whether a call of the workflow's is still running on its own thread (a stop still writing
  // its files): the process must not be torn down under it.
  virtual bool hasWorkRunning() const = 0;
};

}  // namespace vm
