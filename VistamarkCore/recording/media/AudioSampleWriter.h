#pragma once
// Writes microphone sound into the recording's audio track (AAC, 44.1 kHz, mono, 128 kbit/s),
// on the video's clock: a sample buffer lands at its capture time since the writer started.
// Samples captured while the recording was paused are dropped, judged by their capture times (a
// buffer may arrive well after it was captured), and the gap they leave is filled with silence, so
// sound and picture stay together after a pause.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/MediaCapture.h"
#include "platform/libav/LibavHandles.h"

namespace vm {

class Mp4Muxer;

class AudioSampleWriter {
 public:
  static constexpr int sampleRate = 44100;
  static constexpr int channels = 1;
  static constexpr int64_t bitRate = 128000;

  // Adds the audio track to `muxer` (before its header); null with `error` set when it cannot.
  static std::shared_ptr<AudioSampleWriter> create(Mp4Muxer& muxer, QString* error);

  void setBaseTime(int64_t hostTimeUs) { baseTimeUs_ = hostTimeUs; }
  // From `atUs` on (host clock), samples are dropped until the pause ends.
  void setPaused(bool paused, int64_t atUs);

  // The microphone's handler: any thread, one buffer at a time.
  void append(const AudioSamples& samples);
  // Writes what is buffered; later buffers are dropped. With `endUs` (host clock) the track ends
  // there, as the picture does: silence fills up to it, and what lies beyond is cut where it can be.
  void finish(std::optional<int64_t> endUs = std::nullopt);

  int sampleCount() const { return sampleCount_; }
  // Host time up to which sound has arrived (kept or not); 0 before the first buffer.
  int64_t heardUntilUs() const { return heardUntilUs_; }

 private:
  explicit AudioSampleWriter(Mp4Muxer& muxer) : muxer_(muxer) {}
  bool ensureResampler(const AudioSamples& samples);
  // Samples [first, last) of `samples`, captured from `atUs` on.
  void appendRange(const AudioSamples& samples, int64_t first, int64_t last, int64_t atUs);
  void endAt(int64_t position);
  void writeSilence(int64_t count);
  void encodeQueued(bool flush);
  void sendToEncoder(AVFrame* frame);

  Mp4Muxer& muxer_;
  std::mutex mutex_;
  libav::CodecContextPtr encoder_;
  AVStream* stream_ = nullptr;
  libav::SwrPtr resampler_;
  int resamplerRate_ = 0;
  int resamplerChannels_ = 0;
  libav::FifoPtr queue_;
  int64_t queuedSamples_ = 0;   // samples put in the track so far, silence included
  int64_t encodedSamples_ = 0;  // samples handed to the encoder
  std::atomic<int64_t> baseTimeUs_{0};
  // Paused stretches of the host clock, [start, end); the last one is open while paused.
  std::vector<std::pair<int64_t, int64_t>> pauses_;
  bool finished_ = false;
  std::atomic<int> sampleCount_{0};
  std::atomic<int64_t> heardUntilUs_{0};
};

}  // namespace vm
