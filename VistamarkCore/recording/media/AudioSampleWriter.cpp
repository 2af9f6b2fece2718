#include "recording/media/AudioSampleWriter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <vector>

#include "core/Log.h"
#include "recording/media/Mp4Muxer.h"

namespace vm {

using namespace libav;

namespace {
// A later buffer than this leaves a hole (a pause, a device hiccup) that silence fills; smaller
// differences are the capture clock's jitter and are ignored.
constexpr int64_t gapSamples = AudioSampleWriter::sampleRate / 10;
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

void AudioSampleWriter::append(const AudioSamples& samples) {
  if (isPaused_) return;
  std::lock_guard lock(mutex_);
  if (finished_ || samples.frameCount() == 0) return;
  const int64_t elapsedUs = samples.hostTimeUs - baseTimeUs_;
  if (elapsedUs < 0) return;  // captured before the writer started
  if (!ensureResampler(samples)) return;

  const int64_t position = av_rescale(elapsedUs, sampleRate, 1000000);
  if (position - queuedSamples_ > gapSamples) writeSilence(position - queuedSamples_);

  const int inCount = int(samples.frameCount());
  const int outCapacity = swr_get_out_samples(resampler_.get(), inCount);
  if (outCapacity <= 0) return;
  std::vector<float> converted(static_cast<size_t>(outCapacity));
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples.interleaved.data())};
  const int count = swr_convert(resampler_.get(), out, outCapacity, in, inCount);
  if (count <= 0) return;
  void* planes[1] = {converted.data()};
  av_audio_fifo_write(queue_.get(), planes, count);
  queuedSamples_ += count;
  encodeQueued(false);
  ++sampleCount_;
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
  while (av_audio_fifo_size(queue_.get()) >= frameSize ||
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

void AudioSampleWriter::finish() {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    encodeQueued(true);
    finished_ = true;
  }
  Log::line(QString("glimmerpad: audio finished (%1 samples written)").arg(sampleCount_.load()));
}

}  // namespace vm
