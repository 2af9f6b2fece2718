#pragma once
// The video writer of a build without video encoding: never starts, so recordings keep their
// timeline, frames and manifest only.
#include "recording/RecordingVideoWriter.h"

namespace vm {

class NoVideoWriter : public RecordingVideoWriter {
 public:
  bool start(const VideoWriterSettings&) override { return false; }
  void appendFrame(const QImage&, const CameraCompositing&) override {}
  void setAudioPaused(bool) override {}
  void stop() override {}
};

}  // namespace vm
