#include "recording/media/RecordingVideoWriter.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <QDir>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/Log.h"
#include "platform/AllocatorPolicy.h"
#include "recording/media/AudioSampleWriter.h"
#include "recording/media/BgraToI420.h"
#include "recording/media/CameraManager.h"
#include "recording/media/MicManager.h"
#include "recording/media/Mp4Muxer.h"

namespace vm {

using namespace libav;

namespace {
constexpr AVRational videoTimeBase = {1, 90000};
// The stop waits for the sound up to the picture's end at most this long, and no longer than the
// microphone's own pace says its next buffer is due (a microphone that went away sends none).
constexpr int64_t kAudioDrainUs = 5000000;
constexpr int64_t kAudioDrainSlackUs = 300000;
// Frames waiting for the encoder: at most one second of them, within this many bytes (thirty
// 1080p frames), and no more than the encoder gets through in kQueuedEncodingUs at its recent
// pace: a stop finishes what waits within a bound, however busy the machine is.
constexpr int64_t kMaxQueuedBytes = 256ll * 1024 * 1024;
constexpr int64_t kQueuedEncodingUs = 1000000;
}

RecordingVideoWriter::RecordingVideoWriter(CameraManager* camera, MicManager* microphone)
    : camera_(camera), microphone_(microphone) {
  // The encoder runs at the priority of the thread that builds the writer (the app's own): the
  // recording is the person's work, and a frame it cannot take in time is dropped by the
  // capture, never waited for.
}

RecordingVideoWriter::~RecordingVideoWriter() {
  if (isWriting()) stopVideoWriter();
}

void RecordingVideoWriter::setVideoFps(int64_t fps) {
  videoFps_ = fps < 1 ? 30 : int(std::min<int64_t>(fps, 60));
}

void RecordingVideoWriter::setCameraCompositing(bool enabled, double relCenterX, double relCenterY,
                                                double diameterFraction) {
  std::lock_guard lock(compositingMutex_);
  compositing_.enabled = enabled;
  compositing_.relCenterX = relCenterX;
  compositing_.relCenterY = relCenterY;
  compositing_.diameterFraction = diameterFraction;
}

void RecordingVideoWriter::setCameraBorderColor(std::optional<QColor> color) {
  std::lock_guard lock(compositingMutex_);
  compositing_.border = std::move(color);
}

QString RecordingVideoWriter::writeFailure() const {
  const int error = writeError_;
  return error < 0 ? errorText(error) : QString();
}

void RecordingVideoWriter::setPaused(bool paused, int64_t atUs) {
  std::lock_guard lock(videoMutex_);
  if (audioWriter_) audioWriter_->setPaused(paused, atUs);
}

bool RecordingVideoWriter::readyForFrame() {
  std::lock_guard lock(videoMutex_);
  if (!muxer_) return true;
  const int64_t perFrameUs = std::max<int64_t>(encodingEstimateUs_, 1);
  const size_t bound = size_t(std::clamp<int64_t>(kQueuedEncodingUs / perFrameUs, 2, int64_t(maxQueuedFrames_)));
  return encoderThread_.hasRoom(bound);
}

bool RecordingVideoWriter::openVideoEncoder(int width, int height, QString* error) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    *error = "no H.264 encoder (libx264)";
    return false;
  }
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  encoder->width = width & ~1;
  encoder->height = height & ~1;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = videoTimeBase;
  encoder->framerate = {videoFps_, 1};
  encoder->bit_rate = int64_t(width) * height * 2;
  encoder->gop_size = videoFps_ * 2;  // at most two seconds between key frames
  encoder->max_b_frames = 0;          // packets leave in display order: each one's duration is known
  if (muxer_->needsGlobalHeader()) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", "veryfast", 0);
  // x264's own thread count (one and a half per core), as other recorders run it.
  av_dict_set(&options, "threads", "0", 0);
  // The bit rate is spent per frame of the nominal rate, not per second of the frames' own
  // times: on a busy machine the capture drops frames, and spread over fewer frames the same
  // bits made each kept frame dearer to encode, so the encoder fell further behind and more
  // frames were dropped. The frames keep their own times in the file.
  // No macroblock tree: on screen content at this bit rate it bought no likeness to the screen
  // (SSIM the same, a scrolling terminal at 30 and at 10 fps) for about a tenth of the encoding
  // time, and on a busy machine that time is frames dropped.
  av_dict_set(&options, "x264-params", "force-cfr=1:mbtree=0", 0);
  const int result = avcodec_open2(encoder.get(), codec, &options);
  av_dict_free(&options);
  if (result < 0) {
    *error = errorText(result);
    return false;
  }
  videoStream_ = muxer_->addStream(encoder.get(), error);
  if (!videoStream_) return false;
  videoEncoder_ = std::move(encoder);
  yuvFrame_.reset(av_frame_alloc());
  yuvFrame_->format = AV_PIX_FMT_YUV420P;
  yuvFrame_->width = videoEncoder_->width;
  yuvFrame_->height = videoEncoder_->height;
  if (av_frame_get_buffer(yuvFrame_.get(), 0) < 0) {
    *error = "out of memory";
    return false;
  }
  pendingPacket_.reset(av_packet_alloc());
  return true;
}

bool RecordingVideoWriter::startVideoWriter(int width, int height, const QString& outputDir,
                                            bool withMicrophone) {
  std::unique_lock lock(videoMutex_);
  if (muxer_) return false;
  quietLogs();
  QString error;
  const QString path = QDir(outputDir).filePath("recording.mp4");
  bool ok = width >= 2 && height >= 2;
  if (!ok) error = QString("frame size %1x%2 is too small").arg(width).arg(height);
  if (ok) ok = bool(muxer_ = Mp4Muxer::create(path, &error));
  if (ok) {
    encoderThread_.post([&] { ok = openVideoEncoder(width, height, &error); });
    encoderThread_.drain();
  }
  // Without a microphone to open the file gets no sound track, rather than an empty one.
  const bool microphonePresent = withMicrophone && microphone_ && !microphone_->availableDevices().empty();
  if (ok && withMicrophone && !microphonePresent) Log::line("glimmerpad: no mic device available, video without sound");
  if (ok && microphonePresent) {
    // A refused audio track leaves the video without sound, as a missing microphone would.
    QString audioError;
    audioWriter_ = AudioSampleWriter::create(*muxer_, &audioError);
  }
  if (ok) ok = muxer_->writeHeader(&error);
  if (!ok) {
    const AllocatorPolicy::ReturnFreedMemory returning;
    reset();
    QFile::remove(path);
    Log::line("glimmerpad: failed to start video writer: " + error);
    return false;
  }
  writerStartHostTimeUs_ = hostTimeMicros();
  const int64_t frameBytes = std::max<int64_t>(int64_t(width) * height * 4, 1);
  maxQueuedFrames_ = size_t(std::max<int64_t>(2, std::min<int64_t>(kMaxQueuedBytes / frameBytes, videoFps_)));
  declaredWidth_ = width;
  declaredHeight_ = height;
  lastPts_ = -1;
  encodingEstimateUs_ = 0;
  videoFrameCount_ = 0;
  writeError_ = 0;
  conversions_ = {};
  encodings_ = {};
  if (audioWriter_) {
    audioWriter_->setBaseTime(writerStartHostTimeUs_);
    microphone_->setOnAudioSample(
        [audio = audioWriter_](const AudioSamples& samples) { audio->append(samples); });
    microphone_->start();
  }
  Log::line(QString("glimmerpad: video writer started (%1x%2 @ %3fps%4)")
                .arg(width)
                .arg(height)
                .arg(videoFps_)
                .arg(audioWriter_ ? " + audio" : ""));
  return true;
}

QImage RecordingVideoWriter::centerCropToSquare(const QImage& image) {
  const int w = image.width();
  const int h = image.height();
  if (w == h) return image;
  const int side = std::min(w, h);
  const QImage cropped = image.copy((w - side) / 2, (h - side) / 2, side, side);
  return cropped.isNull() ? image : cropped;
}

void RecordingVideoWriter::paintCameraCircle(QImage& frame, const QImage& camera, double relCenterX,
                                             double relCenterY, double diameterFraction,
                                             const std::optional<QColor>& border) {
  const double w = frame.width();
  const double h = frame.height();
  const double d = diameterFraction * w;
  // Top-left origin: the centre sits relCenterY of the height down from the top.
  const QRectF square(relCenterX * w - d / 2, relCenterY * h - d / 2, d, d);
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  {
    QPainterPath circle;
    circle.addEllipse(square);
    painter.save();
    painter.setClipPath(circle);
    painter.drawImage(square, centerCropToSquare(camera));
    painter.restore();
  }
  if (border && border->isValid()) {
    const double lineWidth = std::max(d * 0.025, 2.0);
    painter.setPen(QPen(*border, lineWidth));
    painter.setBrush(Qt::NoBrush);
    const double inset = lineWidth / 2;
    painter.drawEllipse(square.adjusted(inset, inset, -inset, -inset));
  }
}

void RecordingVideoWriter::appendVideoFrame(const QImage& frame, int64_t hostTimeUs) {
  if (frame.isNull()) return;
  std::lock_guard lock(videoMutex_);
  if (!muxer_) return;
  const int64_t pts = av_rescale_q(hostTimeUs - writerStartHostTimeUs_, {1, 1000000}, videoTimeBase);
  if (pts < 0 || pts <= lastPts_) return;  // out of order or before the start: dropped
  lastPts_ = pts;
  Compositing compositing;
  {
    std::lock_guard compositingLock(compositingMutex_);
    compositing = compositing_;
  }
  // The image is shared, not copied: captures are fresh images that nobody paints into. A caller
  // that asked readyForFrame() first never waits here; one that feeds frames faster than real
  // time (an export, a test) waits for room.
  encoderThread_.postWhenRoom([this, frame, pts, compositing] { encodeFrame(frame, pts, compositing); },
                              maxQueuedFrames_);
}

void RecordingVideoWriter::encodeFrame(const QImage& frame, int64_t pts, const Compositing& compositing) {
  // 32-bit pixels are B, G, R, A in memory whatever Qt calls them; screen captures are opaque,
  // so they are converted as they are.
  QImage pixels = frame;
  const QImage::Format format = pixels.format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
      format != QImage::Format_ARGB32_Premultiplied)
    pixels = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (compositing.enabled && camera_) {
    const QImage cameraFrame = camera_->latestFrame();
    if (!cameraFrame.isNull()) {
      // Painted into a buffer of the writer's own, reused frame after frame: a fresh copy of
      // every frame (8 MB at 1080p) would fault its pages in each time.
      if (compositedFrame_.size() != pixels.size() || compositedFrame_.format() != pixels.format())
        compositedFrame_ = QImage(pixels.size(), pixels.format());
      if (!compositedFrame_.isNull() && compositedFrame_.bytesPerLine() == pixels.bytesPerLine()) {
        std::memcpy(compositedFrame_.bits(), pixels.constBits(), size_t(pixels.sizeInBytes()));
        paintCameraCircle(compositedFrame_, cameraFrame, compositing.relCenterX, compositing.relCenterY,
                          compositing.diameterFraction, compositing.border);
        pixels = compositedFrame_;
      }
    }
  }

  // A frame of the start frame's size keeps its pixels (an odd last column or row is cut off) and
  // is converted in one pass; a frame of another size is scaled to the file's size.
  if (av_frame_make_writable(yuvFrame_.get()) < 0) return;
  const bool startSize = pixels.width() == declaredWidth_ && pixels.height() == declaredHeight_;
  const auto began = std::chrono::steady_clock::now();
  if (startSize) {
    const I420Planes planes{yuvFrame_->data[0],     yuvFrame_->data[1],     yuvFrame_->data[2],
                            yuvFrame_->linesize[0], yuvFrame_->linesize[1], yuvFrame_->linesize[2]};
    convertBgraToI420(pixels.constBits(), int(pixels.bytesPerLine()), videoEncoder_->width, videoEncoder_->height,
                      planes);
  } else {
    scaler_.reset(sws_getCachedContext(scaler_.release(), pixels.width(), pixels.height(), AV_PIX_FMT_BGRA,
                                       videoEncoder_->width, videoEncoder_->height, AV_PIX_FMT_YUV420P,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) return;
    const uint8_t* planes[1] = {pixels.constBits()};
    const int strides[1] = {int(pixels.bytesPerLine())};
    sws_scale(scaler_.get(), planes, strides, 0, pixels.height(), yuvFrame_->data, yuvFrame_->linesize);
  }
  const auto converted = std::chrono::steady_clock::now();
  conversions_.add(converted - began);
  yuvFrame_->pts = pts;
  // Key frames every two seconds' worth of frames, as x264 places them: a crash's loss is bounded
  // by the fragments, which end at least every second of picture whatever the frame rate
  // (Mp4Muxer). Key frames forced by time cost a busy machine a fifth more processor time for
  // each frame, at a few frames a second.
  encode(yuvFrame_.get());
  const auto encoded = std::chrono::steady_clock::now();
  encodings_.add(encoded - converted);
  // The encoder's recent pace, colour conversion included (a moving average over about eight
  // frames): how many frames may wait for it.
  const int64_t tookUs = std::chrono::duration_cast<std::chrono::microseconds>(encoded - began).count();
  const int64_t estimate = encodingEstimateUs_;
  encodingEstimateUs_ = estimate == 0 ? tookUs : estimate + (tookUs - estimate) / 8;
  ++videoFrameCount_;
}

void RecordingVideoWriter::encode(AVFrame* frame) {
  if (avcodec_send_frame(videoEncoder_.get(), frame) < 0) return;
  PacketPtr packet(av_packet_alloc());
  while (avcodec_receive_packet(videoEncoder_.get(), packet.get()) >= 0) {
    if (pendingPacket_->data) writePending(packet->pts - pendingPacket_->pts);
    av_packet_move_ref(pendingPacket_.get(), packet.get());
  }
}

void RecordingVideoWriter::writePending(int64_t duration) {
  pendingPacket_->duration = std::max<int64_t>(duration, 1);
  muxer_->write(pendingPacket_.get(), videoStream_, videoTimeBase);
  av_packet_unref(pendingPacket_.get());
  writeError_ = muxer_->firstError();
}

RecordingVideoWriter::Result RecordingVideoWriter::stopVideoWriter() {
  std::lock_guard lock(videoMutex_);
  Result result;
  if (!muxer_) return result;
  encoderThread_.drain();  // the frames still waiting
  encode(nullptr);  // what the encoder still holds
  const int64_t lastDuration = videoTimeBase.den / videoFps_;
  if (pendingPacket_->data) writePending(lastDuration);
  // The picture ends with its last frame's duration; the sound ends there too.
  const int64_t videoEnd = lastPts_ < 0 ? 0 : lastPts_ + lastDuration;
  if (audioWriter_) {
    const int64_t endUs = writerStartHostTimeUs_ + av_rescale_q(videoEnd, videoTimeBase, {1, 1000000});
    audioWriter_->setEnd(endUs);
    // Sound reaches us some time after it was captured (a server may hand over seconds at once):
    // the track waits for the sound up to the picture's end, as long as the microphone's pace
    // says more is coming, and never over a bound.
    const int64_t deadline = hostTimeMicros() + kAudioDrainUs;
    auto waiting = [&] {
      const int64_t now = hostTimeMicros();
      const int64_t due = audioWriter_->lastArrivalUs() +
                          std::max<int64_t>(audioWriter_->longestArrivalGapUs(), 0) * 3 / 2 + kAudioDrainSlackUs;
      return audioWriter_->heardUntilUs() > 0 && audioWriter_->heardUntilUs() < endUs && now < deadline &&
             now < due;
    };
    while (waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    audioWriter_->finish(endUs);
    microphone_->stop();
  }
  result.frameCount = videoFrameCount_;
  result.seconds = double(videoEnd) / videoTimeBase.den;
  result.audio = bool(audioWriter_);
  result.complete = result.frameCount > 0 && muxer_->finish(&result.error);
  if (result.frameCount == 0) result.error = "no frames were written";
  const QString audio = result.audio ? " + audio" : "";
  if (result.complete)
    Log::line(QString("glimmerpad: video saved (%1 frames, %2s%3)")
                  .arg(result.frameCount)
                  .arg(result.seconds, 0, 'f', 1)
                  .arg(audio));
  else
    Log::line("glimmerpad: video not saved: " + result.error);
  if (encodings_.count() > 0)
    Log::line("glimmerpad: video frames: colour conversion " + conversions_.summary() + "; encoding " +
              encodings_.summary());
  {
    // The encoder's buffers, freed as it closes, go back to the system rather than stay in its
    // threads' heaps; the recorder hands back the rest once its own frames are free too.
    const AllocatorPolicy::ReturnFreedMemory returning;
    reset();
  }
  return result;
}

void RecordingVideoWriter::reset() {
  videoEncoder_.reset();
  videoStream_ = nullptr;
  scaler_.reset();
  yuvFrame_.reset();
  compositedFrame_ = QImage();
  pendingPacket_.reset();
  audioWriter_.reset();
  muxer_.reset();
  videoFrameCount_ = 0;
}

}  // namespace vm
