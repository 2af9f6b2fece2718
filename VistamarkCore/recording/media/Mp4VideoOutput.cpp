/*
 * Passes the recorder's calls to one video writer, remembering the output folder and the last
 * stop's result for later queries.
 */
#include "recording/media/Mp4VideoOutput.h"

#include "recording/media/CameraManager.h"
#include "recording/media/MicManager.h"
#include "recording/media/VideoLength.h"

namespace vm {

// The raw pointers come from the members, as the parameters are already moved from; this relies on
// both being declared before writer_.
Mp4VideoOutput::Mp4VideoOutput(std::shared_ptr<CameraManager> camera, std::shared_ptr<MicManager> microphone)
    : camera_(std::move(camera)), microphone_(std::move(microphone)), writer_(camera_.get(), microphone_.get()) {}

bool Mp4VideoOutput::start(const VideoWriterSettings& settings) {
  outputDir_ = settings.outputDir;
  // Must precede startVideoWriter(), which builds the encoder with this rate.
  writer_.setVideoFps(settings.fps);
  writer_.setCameraBorderColor(settings.cameraBorder);
  // Compositing is switched on per frame by the recorder; a new recording starts without it.
  writer_.setCameraCompositing(false, 0.85, 0.85, 0.1);
  return writer_.startVideoWriter(settings.width, settings.height, settings.outputDir, settings.microphone);
}

void Mp4VideoOutput::appendFrame(const QImage& frame, const CameraCompositing& camera, int64_t capturedAtUs) {
  // Set before the append, which copies the placement along with the queued frame; later changes
  // do not affect frames already waiting.
  writer_.setCameraCompositing(camera.enabled, camera.relCenterX, camera.relCenterY, camera.diameterFraction);
  writer_.appendVideoFrame(frame, capturedAtUs);
}

void Mp4VideoOutput::setAudioPaused(bool paused) { writer_.setPaused(paused); }

bool Mp4VideoOutput::stop() {
  lastResult_ = writer_.stopVideoWriter();
  return lastResult_.complete;
}

std::optional<double> Mp4VideoOutput::playableSeconds() {
  if (outputDir_.isEmpty()) return std::nullopt;
  return VideoLength::seconds(outputDir_, QStringLiteral("recording.mp4"));
}

}  // namespace vm
