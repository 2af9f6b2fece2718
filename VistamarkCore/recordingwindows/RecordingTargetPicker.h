#pragma once
// Lets the person choose what to record. The completion runs once, on the main thread, after
// the picker is gone: with the target, or with nothing when the person cancelled.
#include <functional>
#include <optional>

#include "recording/RecordingTarget.h"

namespace vm {

class RecordingTargetPicker {
 public:
  using Completion = std::function<void(std::optional<RecordingTarget>)>;

  virtual ~RecordingTargetPicker() = default;
  // Ignored while the picker is open: that completion is never called.
  virtual void show(Completion completion) = 0;
};

}  // namespace vm
