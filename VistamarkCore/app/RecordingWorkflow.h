#pragma once
// The person's recording workflow. It lives on the application delegate, whose recording fields
// it reads and writes, and calls the delegate's updateMenuBarIcon() when a recording starts and
// stops.
#include <functional>

namespace vm {

class AppDelegate;

class RecordingWorkflow {
 public:
  virtual ~RecordingWorkflow() = default;
  // Starts the person's recording flow when none runs, otherwise starts stopping the running one
  // without waiting.
  virtual void toggleRecording(AppDelegate& delegate) = 0;
  // Starts stopping the running recording; `finished` runs on the main thread once the stop has
  // ended, whether it succeeded or not.
  virtual void stopHumanRecording(AppDelegate& delegate, std::function<void()> finished) = 0;
};

}  // namespace vm
