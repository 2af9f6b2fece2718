#pragma once
// No video: the output never starts, so recordings keep their timeline, frames and manifest only.
#include "recording/RecorderVideoOutput.h"

namespace vm {

class NoVideoOutput : public RecorderVideoOutput {
 public:
  bool start(const VideoWriterSettings&) override { return false; }
  void appendFrame(const QImage&, const CameraCompositing&, int64_t) override {}
  void setAudioPaused(bool) override {}
  bool stop() override { return true; }
};

}  // namespace vm
