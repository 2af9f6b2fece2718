#pragma once
// How a recording names what it records: the application name the manifest shows, the line
// "Started monitoring ..." continues with, and the target's size in pixels (the video's size when
// the first capture gave no image).
#include <QString>

#include <cstdint>

#include "recording/RecordingTarget.h"

namespace vm {

struct RecordingTargetLabel {
  QString appName;
  QString text;
  int64_t width = 0;
  int64_t height = 0;

  // Looks the window or display up now: a window's title and size as they are at the start.
  static RecordingTargetLabel of(const RecordingTarget& target);
};

}  // namespace vm
