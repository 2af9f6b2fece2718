#include "recording/media/AudioSampleWriter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Log.h"
#include "recording/media/Mp4Muxer.h"

namespace vm {

using namespace libav;

namespace {
// Buffers that start within this of the track's end join on: the capture clock's jitter.
constexpr int64_t jitterSamples = AudioSampleWriter::sampleRate * 15 / 1000;
// A hole up to this share of the buffer after it is closed by stretching that buffer (a pitch
// change of a few per cent); a larger one is a gap, filled with silence.
constexpr int64_t stretchShare = 10;
// Sound kept back from the encoder: the stop can still cut it where the picture ends.
constexpr int holdBackSamples = AudioSampleWriter::sampleRate / 2;

// `pcm` resampled by linear interpolation to `count` samples.
std::vector<float> stretched(const std::vector<float>& pcm, int64_t count) {
  std::vector<float> out(static_cast<size_t>(count));
  if (pcm.empty()) return out;
  const double step = count > 1 ? double(pcm.size() - 1) / double(count - 1) : 0.0;
  for (int64_t i = 0; i < count; ++i) {
    const double at = double(i) * step;
    const size_t left = std::min(size_t(at), pcm.size() - 1);
    const size_t right = std::min(left + 1, pcm.size() - 1);
    const double share = at - double(left);
    out[size_t(i)] = float(pcm[left] * (1.0 - share) + pcm[right] * share);
  }
  return out;
}
}  // namespace

std::shared_ptr<AudioSampleWriter> AudioSampleWriter::create(Mp4Muxer& muxer, QString* error) {
  std::shared_ptr<AudioSampleWriter> writer(new AudioSampleWriter(muxer));
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) {
    if (error) *error = "no AAC encoder";
    return nullptr;
  }
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  encoder->sample_rate = sampleRate;
  av_channel_layout_default(&encoder->ch_layout, channels);
  encoder->bit_rate = bitRate;
  encoder->time_base = {1, sampleRate};
  if (muxer.needsGlobalHeader()) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int result = avcodec_open2(encoder.get(), codec, nullptr);
  if (result < 0) {
    if (error) *error = errorText(result);
    return nullptr;
  }
  writer->stream_ = muxer.addStream(encoder.get(), error);
  if (!writer->stream_) return nullptr;
  writer->encoder_ = std::move(encoder);
  writer->queue_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, sampleRate));
  return writer;
}

bool AudioSampleWriter::ensureResampler(const AudioSamples& samples) {
  if (resampler_ && resamplerRate_ == samples.sampleRate && resamplerChannels_ == samples.channels)
    return true;
  AVChannelLayout in = {};
  av_channel_layout_default(&in, samples.channels);
  SwrContext* context = nullptr;
  const bool ok = swr_alloc_set_opts2(&context, &encoder_->ch_layout, AV_SAMPLE_FMT_FLTP, sampleRate,
                                      &in, AV_SAMPLE_FMT_FLT, samples.sampleRate, 0, nullptr) >= 0 &&
                  swr_init(context) >= 0;
  av_channel_layout_uninit(&in);
  resampler_.reset(ok ? context : nullptr);
  if (!ok) swr_free(&context);
  resamplerRate_ = samples.sampleRate;
  resamplerChannels_ = samples.channels;
  return ok;
}

void AudioSampleWriter::setPaused(bool paused, int64_t atUs) {
  std::lock_guard lock(mutex_);
  const bool open = !pauses_.empty() && pauses_.back().second == INT64_MAX;
  if (paused && !open) pauses_.push_back({atUs, INT64_MAX});
  if (!paused && open) pauses_.back().second = std::max(atUs, pauses_.back().first);
}

void AudioSampleWriter::setEnd(int64_t endUs) {
  std::lock_guard lock(mutex_);
  endPosition_ = av_rescale(endUs - baseTimeUs_, sampleRate, 1000000);
}

AudioSampleWriter::Placement AudioSampleWriter::placement() const {
  std::lock_guard lock(mutex_);
  return placement_;
}

void AudioSampleWriter::append(const AudioSamples& samples) {
  std::lock_guard lock(mutex_);
  const int64_t count = samples.frameCount();
  if (finished_ || count == 0 || samples.sampleRate <= 0) return;
  const int64_t arrival = hostTimeMicros();
  if (lastArrivalUs_ > 0) longestArrivalGapUs_ = std::max<int64_t>(longestArrivalGapUs_, arrival - lastArrivalUs_);
  lastArrivalUs_ = arrival;
  heardUntilUs_ = std::max<int64_t>(heardUntilUs_, samples.hostTimeUs + av_rescale(count, 1000000, samples.sampleRate));
  if (!ensureResampler(samples)) return;
  // The buffer's samples outside every pause (by when each was captured) are kept; samples from
  // before the writer started are not.
  auto timeOf = [&](int64_t index) { return samples.hostTimeUs + av_rescale(index, 1000000, samples.sampleRate); };
  auto indexAt = [&](int64_t us) {
    return std::clamp<int64_t>(av_rescale(us - samples.hostTimeUs, samples.sampleRate, 1000000), 0, count);
  };
  int64_t first = indexAt(baseTimeUs_);
  bool kept = false;
  bool afterPause = false;
  for (const auto& [pauseStart, pauseEnd] : pauses_) {
    if (pauseEnd <= timeOf(first)) {
      // A pause that ended before this buffer and after the track's end: what follows it is the
      // first sound after the pause.
      if (av_rescale(pauseEnd - baseTimeUs_, sampleRate, 1000000) > queuedSamples_) afterPause = true;
      continue;
    }
    if (pauseStart >= timeOf(count)) continue;
    const int64_t until = indexAt(pauseStart);
    if (until > first) {
      appendRange(samples, first, until, timeOf(first), afterPause);
      kept = true;
    }
    first = std::max(first, pauseEnd == INT64_MAX ? count : indexAt(pauseEnd));
    afterPause = true;
  }
  if (first < count) {
    appendRange(samples, first, count, timeOf(first), afterPause);
    kept = true;
  }
  if (kept) ++sampleCount_;
}

void AudioSampleWriter::appendRange(const AudioSamples& samples, int64_t first, int64_t last, int64_t atUs,
                                    bool afterPause) {
  const int inCount = int(last - first);
  const int outCapacity = swr_get_out_samples(resampler_.get(), inCount);
  if (outCapacity <= 0) return;
  std::vector<float> converted(static_cast<size_t>(outCapacity));
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples.interleaved.data() + first * samples.channels)};
  const int count = swr_convert(resampler_.get(), out, outCapacity, in, inCount);
  if (count <= 0) return;
  converted.resize(size_t(count));
  place(std::move(converted), av_rescale(atUs - baseTimeUs_, sampleRate, 1000000), afterPause);
}

void AudioSampleWriter::place(std::vector<float> pcm, int64_t position, bool afterPause) {
  // Nothing past the picture's end.
  if (endPosition_ && position + int64_t(pcm.size()) > *endPosition_)
    pcm.resize(size_t(std::max<int64_t>(0, *endPosition_ - position)));
  const int64_t length = int64_t(pcm.size());
  if (length == 0 || position + length <= queuedSamples_) {
    placement_.trimmed += length;
    return;
  }
  const int64_t gap = position - queuedSamples_;
  if (gap < -jitterSamples) {
    // Overlaps what the track holds already: only what is new goes in.
    pcm.erase(pcm.begin(), pcm.begin() + (-gap));
    placement_.trimmed += -gap;
  } else if (gap > jitterSamples) {
    if (!afterPause && gap * stretchShare <= length) {
      pcm = stretched(pcm, length + gap);
      placement_.stretched += gap;
    } else {
      writeSilence(gap);
      placement_.silence += gap;
    }
  }
  void* planes[1] = {pcm.data()};
  av_audio_fifo_write(queue_.get(), planes, int(pcm.size()));
  queuedSamples_ += int64_t(pcm.size());
  encodeQueued(false);
}

void AudioSampleWriter::endAt(int64_t position) {
  if (position > queuedSamples_) {
    placement_.silence += position - queuedSamples_;
    writeSilence(position - queuedSamples_);
    return;
  }
  // Sound past the picture's end is cut, as far as it is still queued.
  const int queued = av_audio_fifo_size(queue_.get());
  const int keep = int(std::max<int64_t>(0, queued - (queuedSamples_ - position)));
  if (keep == queued) return;
  std::vector<float> held(size_t(std::max(keep, 1)));
  void* planes[1] = {held.data()};
  if (keep > 0) av_audio_fifo_read(queue_.get(), planes, keep);
  av_audio_fifo_reset(queue_.get());
  if (keep > 0) av_audio_fifo_write(queue_.get(), planes, keep);
  queuedSamples_ -= queued - keep;
}

void AudioSampleWriter::writeSilence(int64_t count) {
  std::vector<float> zeros(size_t(std::min<int64_t>(count, sampleRate)), 0.0f);
  while (count > 0) {
    const int chunk = int(std::min<int64_t>(count, int64_t(zeros.size())));
    void* planes[1] = {zeros.data()};
    av_audio_fifo_write(queue_.get(), planes, chunk);
    queuedSamples_ += chunk;
    count -= chunk;
    encodeQueued(false);
  }
}

void AudioSampleWriter::encodeQueued(bool flush) {
  const int frameSize = encoder_->frame_size;
  // The last half second stays queued until the stop, which cuts what lies past the picture's end.
  while (av_audio_fifo_size(queue_.get()) >= frameSize + (flush ? 0 : holdBackSamples) ||
         (flush && av_audio_fifo_size(queue_.get()) > 0)) {
    FramePtr frame(av_frame_alloc());
    frame->nb_samples = std::min(frameSize, av_audio_fifo_size(queue_.get()));
    frame->format = encoder_->sample_fmt;
    frame->sample_rate = sampleRate;
    av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) return;
    av_audio_fifo_read(queue_.get(), reinterpret_cast<void**>(frame->data), frame->nb_samples);
    frame->pts = encodedSamples_;
    encodedSamples_ += frame->nb_samples;
    sendToEncoder(frame.get());
  }
  if (flush) sendToEncoder(nullptr);
}

void AudioSampleWriter::sendToEncoder(AVFrame* frame) {
  if (avcodec_send_frame(encoder_.get(), frame) < 0) return;
  PacketPtr packet(av_packet_alloc());
  while (avcodec_receive_packet(encoder_.get(), packet.get()) >= 0)
    muxer_.write(packet.get(), stream_, encoder_->time_base);
}

void AudioSampleWriter::finish(std::optional<int64_t> endUs) {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    if (endUs) endAt(av_rescale(*endUs - baseTimeUs_, sampleRate, 1000000));
    encodeQueued(true);
    finished_ = true;
  }
  const Placement placed = placement();
  // How the sound was placed: a large share of silence or of trimmed sound tells of a source whose
  // times or deliveries are off.
  Log::line(QString("glimmerpad: audio finished (%1 buffers; %2 s of silence added, %3 s of overlap trimmed, %4 s "
                    "of holes closed)")
                .arg(sampleCount_.load())
                .arg(double(placed.silence) / sampleRate, 0, 'f', 2)
                .arg(double(placed.trimmed) / sampleRate, 0, 'f', 2)
                .arg(double(placed.stretched) / sampleRate, 0, 'f', 2));
}

}  // namespace vm
