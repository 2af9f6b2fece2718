#include "Mp4Probe.h"

#include <cmath>

#include "platform/libav/LibavHandles.h"

using namespace vm::libav;

double ProbedAudio::rms(double from, double to) const {
  double sum = 0;
  int64_t count = 0;
  for (int64_t i = std::max<int64_t>(0, int64_t((from - startSeconds) * sampleRate));
       i < int64_t((to - startSeconds) * sampleRate) && i < int64_t(samples.size()); ++i) {
    sum += double(samples[i]) * samples[i];
    ++count;
  }
  return count ? std::sqrt(sum / count) : -1;
}

namespace {

QImage toImage(const AVFrame& frame) {
  SwsContext* scaler = sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width,
                                      frame.height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
  QImage image(frame.width, frame.height, QImage::Format_ARGB32);
  uint8_t* planes[1] = {image.bits()};
  const int strides[1] = {int(image.bytesPerLine())};
  sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
  sws_freeContext(scaler);
  return image;
}

}  // namespace

ProbedFile probeMp4(const QString& path) {
  ProbedFile file;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0) return file;
  InputPtr input(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) return file;
  file.opened = true;
  file.durationSeconds = raw->duration == AV_NOPTS_VALUE ? 0 : double(raw->duration) / AV_TIME_BASE;
  const int videoIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audioIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  CodecContextPtr videoDecoder, audioDecoder;
  if (videoIndex >= 0) {
    const AVStream* s = raw->streams[videoIndex];
    file.video.codec = avcodec_get_name(s->codecpar->codec_id);
    file.video.width = s->codecpar->width;
    file.video.height = s->codecpar->height;
    file.video.durationSeconds = s->duration == AV_NOPTS_VALUE ? 0 : s->duration * av_q2d(s->time_base);
    videoDecoder = openDecoder(s, nullptr);
  }
  if (audioIndex >= 0) {
    const AVStream* s = raw->streams[audioIndex];
    file.hasAudio = true;
    file.audio.codec = avcodec_get_name(s->codecpar->codec_id);
    file.audio.sampleRate = s->codecpar->sample_rate;
    file.audio.channels = s->codecpar->ch_layout.nb_channels;
    audioDecoder = openDecoder(s, nullptr);
  }
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  bool audioStarted = false;
  auto drain = [&](AVCodecContext* decoder, int index) {
    const AVRational tb = raw->streams[index]->time_base;
    while (avcodec_receive_frame(decoder, frame.get()) >= 0) {
      const double t = frame->best_effort_timestamp * av_q2d(tb);
      if (index == videoIndex) {
        file.video.frames.emplace_back(t, toImage(*frame));
      } else {
        if (!audioStarted) file.audio.startSeconds = t, audioStarted = true;
        const auto* channel = reinterpret_cast<const float*>(frame->extended_data[0]);  // planar float
        file.audio.samples.insert(file.audio.samples.end(), channel, channel + frame->nb_samples);
      }
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(raw, packet.get()) >= 0) {
    const int index = packet->stream_index;
    const AVRational tb = raw->streams[index]->time_base;
    if (index == videoIndex) {
      file.video.packets.push_back(
          {packet->pts * av_q2d(tb), packet->duration * av_q2d(tb), bool(packet->flags & AV_PKT_FLAG_KEY),
           packet->size});
      if (videoDecoder && avcodec_send_packet(videoDecoder.get(), packet.get()) >= 0)
        drain(videoDecoder.get(), index);
    } else if (index == audioIndex && audioDecoder &&
               avcodec_send_packet(audioDecoder.get(), packet.get()) >= 0) {
      drain(audioDecoder.get(), index);
    }
    av_packet_unref(packet.get());
  }
  if (videoDecoder) {
    avcodec_send_packet(videoDecoder.get(), nullptr);
    drain(videoDecoder.get(), videoIndex);
  }
  if (audioDecoder) {
    avcodec_send_packet(audioDecoder.get(), nullptr);
    drain(audioDecoder.get(), audioIndex);
  }
  return file;
}
