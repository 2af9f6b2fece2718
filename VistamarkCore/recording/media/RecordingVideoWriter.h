#pragma once
// Keeps a recording's raw picture: "recording.mp4" in the session folder, every captured frame as
// H.264, optionally the microphone as AAC, optionally the webcam circle painted into each frame
// where the camera bubble sat over the target. The recorder owns one and drives it: start with
// the start frame's size, append every captured frame, stop when the recording ends.
//
// appendVideoFrame and stopVideoWriter are called by the recorder, one call at a time; the
// microphone's samples arrive on its own thread and meet the video only in the muxer. Frames are
// converted and encoded on the writer's own thread, at the app's own priority, so the capture
// loop only hands them over; up to a second of frames (within a bound in bytes, and what the
// encoder gets through in a second at its recent pace) may wait for the encoder, no more. The
// capture loop asks readyForFrame() before it captures and drops the frame when the encoder is
// that far behind: it never waits for the encoder. Each frame is stamped with its capture time,
// on the clock of the sound.
#include <QColor>
#include <QImage>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/MediaCapture.h"
#include "platform/libav/LibavHandles.h"
#include "recording/DurationHistogram.h"
#include "recording/media/SerialQueue.h"

namespace vm {

class AudioSampleWriter;
class CameraManager;
class MicManager;
class Mp4Muxer;

class RecordingVideoWriter {
 public:
  struct Result {
    bool complete = false;  // the file was finished without a write error
    int64_t frameCount = 0;
    double seconds = 0;     // how long the picture runs: to the end of the last frame
    bool audio = false;
    QString error;          // why the file is not complete
  };

  // Either may be null: no camera circle, no sound.
  RecordingVideoWriter(CameraManager* camera, MicManager* microphone);
  ~RecordingVideoWriter();
  RecordingVideoWriter(const RecordingVideoWriter&) = delete;
  RecordingVideoWriter& operator=(const RecordingVideoWriter&) = delete;

  // Frames per second from the "VideoFps" preference: below 1 gives 30, above 60 gives 60.
  void setVideoFps(int64_t fps);
  int videoFps() const { return videoFps_; }

  // Opens `outputDir`/"recording.mp4" for frames of `width` × `height` pixels (the start frame's
  // size; odd sizes lose their last column or row, the encoder takes even sizes only). With
  // `withMicrophone` the microphone is started and recorded. False (and a log line) when the file
  // cannot be made: the recording then goes on without video.
  bool startVideoWriter(int width, int height, const QString& outputDir, bool withMicrophone);
  bool isWriting() const { return bool(muxer_); }

  // A frame captured at `hostTimeUs`, stamped with that time. Frames of another size are scaled
  // to the file's size.
  void appendVideoFrame(const QImage& frame, int64_t hostTimeUs = hostTimeMicros());
  // Whether a frame appended now would be taken without waiting for the encoder; true when no
  // file is being written.
  bool readyForFrame();
  // While paused the recorder appends no frames and the microphone's samples captured from
  // `atUs` on are dropped.
  void setPaused(bool paused, int64_t atUs = hostTimeMicros());

  // Finishes the file and logs the outcome. Without a writer: an empty result and no line.
  Result stopVideoWriter();

  // Where the webcam circle goes, as fractions of the frame (centre from the top-left, diameter of
  // the width). Read for every frame; may change while recording.
  void setCameraCompositing(bool enabled, double relCenterX, double relCenterY, double diameterFraction);
  // The ring around the circle; none when empty.
  void setCameraBorderColor(std::optional<QColor> color);

  // The largest centred square of `image`; a square image comes back unchanged.
  static QImage centerCropToSquare(const QImage& image);
  // Paints the camera circle (and ring) into `frame`.
  static void paintCameraCircle(QImage& frame, const QImage& camera, double relCenterX,
                                double relCenterY, double diameterFraction,
                                const std::optional<QColor>& border);

  // Why writing the file failed so far; empty while it goes well or when no file is written.
  // Any thread, without waiting for the writer.
  QString writeFailure() const;
  int64_t videoFrameCount() const { return videoFrameCount_; }
  int64_t writerStartHostTimeUs() const { return writerStartHostTimeUs_; }

 private:
  struct Compositing {
    bool enabled = false;
    double relCenterX = 0.85;
    double relCenterY = 0.85;
    double diameterFraction = 0.1;
    std::optional<QColor> border;
  };
  // On the encoder thread, so that x264's threads inherit its priority.
  bool openVideoEncoder(int width, int height, QString* error);
  // On the encoder thread.
  void encodeFrame(const QImage& frame, int64_t pts, const Compositing& compositing);
  void encode(AVFrame* frame);
  void writePending(int64_t duration);
  void reset();

  CameraManager* camera_;
  MicManager* microphone_;
  int videoFps_ = 30;

  // Appends, the stop and the pause, one at a time. Between a start and a stop only the encoder
  // thread touches the encoder, the scaler and the muxer's video stream.
  std::mutex videoMutex_;
  std::unique_ptr<Mp4Muxer> muxer_;
  libav::CodecContextPtr videoEncoder_;
  AVStream* videoStream_ = nullptr;
  libav::SwsPtr scaler_;
  libav::FramePtr yuvFrame_;
  QImage compositedFrame_;  // on the encoder thread: the frame with the camera circle painted in
  libav::PacketPtr pendingPacket_;  // held until the next one gives its duration
  std::shared_ptr<AudioSampleWriter> audioWriter_;
  int declaredWidth_ = 0;
  int declaredHeight_ = 0;
  int64_t lastPts_ = -1;
  // Microseconds the encoder took for each frame of late (0 before the first).
  std::atomic<int64_t> encodingEstimateUs_{0};
  std::atomic<int64_t> videoFrameCount_{0};
  std::atomic<int> writeError_{0};
  int64_t writerStartHostTimeUs_ = 0;
  // Frames waiting for the encoder, the one being encoded included.
  size_t maxQueuedFrames_ = 2;
  // On the encoder thread: each frame's colour conversion and encoding, logged at the stop.
  DurationHistogram conversions_;
  DurationHistogram encodings_;

  mutable std::mutex compositingMutex_;
  Compositing compositing_;

  // Last: it goes first, finishing what it still holds while the encoder is there.
  SerialQueue encoderThread_{"video-encoder"};
};

}  // namespace vm
