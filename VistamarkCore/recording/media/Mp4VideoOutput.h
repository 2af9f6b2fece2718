#pragma once
// The recorder's video output when recordings keep their raw picture: the MP4 writer behind the
// recorder's video interface. The recorder decides when the writer runs (the raw-video
// preference, the microphone only for the person's own recordings); this passes its choices on.
#include <memory>

#include "recording/RecorderVideoOutput.h"
#include "recording/media/RecordingVideoWriter.h"

namespace vm {

class Mp4VideoOutput : public RecorderVideoOutput {
 public:
  // Either may be null: no camera circle, no sound. Both are kept alive while the writer is.
  Mp4VideoOutput(std::shared_ptr<CameraManager> camera, std::shared_ptr<MicManager> microphone);

  bool start(const VideoWriterSettings& settings) override;
  void appendFrame(const QImage& frame, const CameraCompositing& camera, int64_t capturedAtUs) override;
  bool readyForFrame() override { return writer_.readyForFrame(); }
  void setAudioPaused(bool paused) override;
  bool stop() override;
  QString writeFailure() override { return writer_.writeFailure(); }
  std::optional<double> playableSeconds() override;

  // What the last stop reported; empty before the first.
  RecordingVideoWriter::Result lastResult() const { return lastResult_; }

 private:
  std::shared_ptr<CameraManager> camera_;  // before the writer: it goes after the writer
  std::shared_ptr<MicManager> microphone_;
  RecordingVideoWriter writer_;
  RecordingVideoWriter::Result lastResult_;
  QString outputDir_;
};

}  // namespace vm
