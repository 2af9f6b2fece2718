#include "recording/media/Mp4Muxer.h"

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
  return stream;
}

bool Mp4Muxer::writeHeader(QString* error) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  // Each finished fragment goes to the file at once, not when a 32 KiB buffer happens to fill.
  av_dict_set(&options, "flush_packets", "1", 0);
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
  packet->stream_index = stream->index;
  const int result = av_interleaved_write_frame(context_, packet);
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
