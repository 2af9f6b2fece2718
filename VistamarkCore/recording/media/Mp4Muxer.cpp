#include "recording/media/Mp4Muxer.h"

#include <algorithm>

namespace vm {

using libav::errorText;

std::unique_ptr<Mp4Muxer> Mp4Muxer::create(const QString& path, QString* error) {
  std::unique_ptr<Mp4Muxer> muxer(new Mp4Muxer);
  const QByteArray file = path.toUtf8();
  int result = avformat_alloc_output_context2(&muxer->context_, nullptr, "mp4", file.constData());
  if (result >= 0) result = avio_open(&muxer->context_->pb, file.constData(), AVIO_FLAG_WRITE);
  if (result < 0) {
    if (error) *error = errorText(result);
    return nullptr;
  }
  return muxer;
}

Mp4Muxer::~Mp4Muxer() {
  if (!context_) return;
  if (headerWritten_ && !finished_) av_write_trailer(context_);
  avio_closep(&context_->pb);
  avformat_free_context(context_);
}

bool Mp4Muxer::needsGlobalHeader() const { return context_->oformat->flags & AVFMT_GLOBALHEADER; }

AVStream* Mp4Muxer::addStream(const AVCodecContext* encoder, QString* error) {
  AVStream* stream = avformat_new_stream(context_, nullptr);
  const int result = stream ? avcodec_parameters_from_context(stream->codecpar, encoder) : AVERROR(ENOMEM);
  if (result < 0) {
    if (error) *error = errorText(result);
    return nullptr;
  }
  stream->time_base = encoder->time_base;
  if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) videoStreamIndex_ = stream->index;
  // An encoder whose first packet comes before its first sample (AAC's priming) moves every
  // stream on by that much, so that no time is below 0 and the streams keep in step.
  if (encoder->initial_padding > 0 && encoder->sample_rate > 0)
    leadUs_ = std::max(leadUs_, av_rescale(encoder->initial_padding, 1000000, encoder->sample_rate));
  return stream;
}

bool Mp4Muxer::writeHeader(QString* error) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  // Each finished fragment goes to the file at once, not when a 32 KiB buffer happens to fill.
  av_dict_set(&options, "flush_packets", "1", 0);
  // Times stay as written: packets go in as they come, and shifting every stream by the first one
  // written (a video frame while the sound is still on its way) would move the sound against the
  // picture. None is below 0: every stream is moved by the sound encoder's priming (write()).
  av_dict_set(&options, "avoid_negative_ts", "disabled", 0);
  const int result = avformat_write_header(context_, &options);
  av_dict_free(&options);
  if (result < 0) {
    if (error) *error = errorText(result);
    return false;
  }
  headerWritten_ = true;
  avio_flush(context_->pb);
  return true;
}

void Mp4Muxer::write(AVPacket* packet, AVStream* stream, AVRational encoderTimeBase) {
  std::lock_guard lock(mutex_);
  if (finished_) {
    av_packet_unref(packet);
    return;
  }
  av_packet_rescale_ts(packet, encoderTimeBase, stream->time_base);
  const int64_t lead = av_rescale_q(leadUs_, {1, 1000000}, stream->time_base);
  if (packet->pts != AV_NOPTS_VALUE) packet->pts += lead;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts += lead;
  // A fragmented track begins at its first packet, whatever that packet's time: each stream's
  // first packet starts at 0 and lasts until its second (a picture's first frame is shown from
  // the start), so that every later packet keeps its time and the streams keep in step.
  if (stream->index >= int(started_.size())) started_.resize(size_t(stream->index) + 1, false);
  if (!started_[size_t(stream->index)]) {
    started_[size_t(stream->index)] = true;
    if (packet->dts != AV_NOPTS_VALUE && packet->dts > 0) {
      packet->duration += packet->dts;
      if (packet->pts != AV_NOPTS_VALUE) packet->pts -= packet->dts;
      packet->dts = 0;
    }
  }
  packet->stream_index = stream->index;
  if (stream->index == videoStreamIndex_ && packet->pts != AV_NOPTS_VALUE) {
    // A fragment ends a while after it began even between key frames: what a crash loses is
    // bounded by time, whatever the frame rate.
    const int64_t atUs = av_rescale_q(packet->pts, stream->time_base, {1, 1000000});
    if (atUs - fragmentStartUs_ >= kFragmentUs) {
      const int flushed = av_write_frame(context_, nullptr);
      if (flushed < 0 && firstError_ == 0) firstError_ = flushed;
      fragmentStartUs_ = atUs;
    }
  }
  // Written at once, not interleaved: libav's interleaving would hold the picture back until
  // every other stream (the sound) has caught up with it. A fragmented file keeps each track's
  // samples apart anyway.
  const int result = av_write_frame(context_, packet);
  av_packet_unref(packet);
  if (result < 0 && firstError_ == 0) firstError_ = result;
}

bool Mp4Muxer::finish(QString* error) {
  std::lock_guard lock(mutex_);
  finished_ = true;
  int result = firstError_;
  const int trailer = av_write_trailer(context_);
  if (result == 0) result = trailer;
  const int close = avio_closep(&context_->pb);
  if (result == 0) result = close;
  if (result < 0 && error) *error = errorText(result);
  return result >= 0;
}

}  // namespace vm
