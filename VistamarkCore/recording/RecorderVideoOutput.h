#pragma once
// What the recorder asks of the video file of a recording, "recording.mp4" in its session
// folder: it starts it after the start frame, feeds it every captured frame, pauses its sound
// with the recording and finishes it before the manifest is written. The MP4 writer of
// recording/media sits behind it once the recorder is joined to it; until then the recorder
// gets NoVideoOutput.
#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace vm {

// Where the camera circle sits in every frame (shares of the frame width and height).
struct CameraCompositing {
  bool enabled = false;
  double relCenterX = 0.85;
  double relCenterY = 0.85;
  double diameterFraction = 0.1;
};

struct VideoWriterSettings {
  int width = 0;
  int height = 0;
  QString outputDir;
  int64_t fps = 30;
  bool microphone = false;             // never on for a recording an agent started
  std::optional<QColor> cameraBorder;  // ring of the camera circle
};

class RecorderVideoOutput {
 public:
  virtual ~RecorderVideoOutput() = default;
  // Returns whether a video is being written; false leaves the recording without video.
  virtual bool start(const VideoWriterSettings& settings) = 0;
  // A frame whose capture began at `capturedAtUs` on the monotonic host clock (the sound's clock).
  virtual void appendFrame(const QImage& frame, const CameraCompositing& camera, int64_t capturedAtUs) = 0;
  // Whether a frame appended now is taken without waiting (the encoder is not a second behind).
  // The capture loop asks before each capture and drops the frame when not: it never waits.
  virtual bool readyForFrame() { return true; }
  virtual void setAudioPaused(bool paused) = 0;
  // Finishes the file; returns once it is complete, with whether it was written whole. Nothing
  // happens (and true comes back) when none was started.
  virtual bool stop() = 0;
  // While writing: why the file's writes fail ("No space left on device"); empty while they work.
  virtual QString writeFailure() { return {}; }
  // After a stop: how many seconds of picture the file holds that a player can show; none
  // without a readable file.
  virtual std::optional<double> playableSeconds() { return std::nullopt; }
};

}  // namespace vm
