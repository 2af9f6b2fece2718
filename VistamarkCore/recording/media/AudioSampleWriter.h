#pragma once
// Writes microphone sound into the recording's audio track (AAC, 44.1 kHz, mono, 128 kbit/s),
// on the video's clock: every sample buffer is placed at its capture time since the writer
// started, whatever size the source hands its sound over in.
//  - Sound that overlaps what is already in the track (a buffer stamped early, a backlog the
//    server held) is trimmed; sound from before the start or after the end is dropped.
//  - A buffer that comes a little late (within the capture clock's jitter) joins on; a small hole
//    before a long buffer (a source that loses a few samples of each block) is closed by
//    stretching that buffer, so no silence is heard where the source delivered sound; a larger
//    gap (a pause, a device that stalled) is filled with silence, so sound and picture stay
//    together.
//  - Samples captured while the recording was paused are dropped, judged by their capture times
//    (a buffer may arrive well after it was captured).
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
  // From now on, sound captured after `endUs` (host clock) is dropped: the picture ends there.
  void setEnd(int64_t endUs);
  // Writes what is buffered; later buffers are dropped. With `endUs` (host clock) the track ends
  // there, as the picture does: silence fills up to it, and what lies beyond is cut where it can be.
  void finish(std::optional<int64_t> endUs = std::nullopt);

  int sampleCount() const { return sampleCount_; }
  // Host time up to which sound has arrived (kept or not); 0 before the first buffer.
  int64_t heardUntilUs() const { return heardUntilUs_; }
  // Host time at which the last buffer arrived, and the longest wait between two (0 before two):
  // how long the stop may wait for the sound up to the picture's end.
  int64_t lastArrivalUs() const { return lastArrivalUs_; }
  int64_t longestArrivalGapUs() const { return longestArrivalGapUs_; }
  // Samples of the track: placed, added as silence, trimmed as overlaps, and stretched over
  // small holes.
  struct Placement {
    int64_t silence = 0;
    int64_t trimmed = 0;
    int64_t stretched = 0;
  };
  Placement placement() const;

 private:
  explicit AudioSampleWriter(Mp4Muxer& muxer) : muxer_(muxer) {}
  bool ensureResampler(const AudioSamples& samples);
  // Samples [first, last) of `samples`, captured from `atUs` on; `afterPause` when they are the
  // first heard after a pause (the gap before them is the pause: silence, never stretched).
  void appendRange(const AudioSamples& samples, int64_t first, int64_t last, int64_t atUs, bool afterPause);
  // Puts converted samples into the track at `position` (samples since the start).
  void place(std::vector<float> pcm, int64_t position, bool afterPause);
  void endAt(int64_t position);
  void writeSilence(int64_t count);
  void encodeQueued(bool flush);
  void sendToEncoder(AVFrame* frame);

  Mp4Muxer& muxer_;
  mutable std::mutex mutex_;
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
  std::optional<int64_t> endPosition_;  // no sound past it
  Placement placement_;
  bool finished_ = false;
  std::atomic<int> sampleCount_{0};
  std::atomic<int64_t> heardUntilUs_{0};
  std::atomic<int64_t> lastArrivalUs_{0};
  std::atomic<int64_t> longestArrivalGapUs_{0};
};

}  // namespace vm
