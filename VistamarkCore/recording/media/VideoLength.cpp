#include "recording/media/VideoLength.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>

#include <algorithm>

#include "platform/libav/LibavHandles.h"

namespace vm {

std::optional<double> VideoLength::seconds(const QString& path) {
  libav::quietLogs();
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return std::nullopt;
  libav::InputPtr input(context);
  if (avformat_find_stream_info(context, nullptr) < 0) return std::nullopt;
  const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) return std::nullopt;
  const AVRational timeBase = context->streams[video]->time_base;
  libav::PacketPtr packet(av_packet_alloc());
  int64_t first = AV_NOPTS_VALUE;
  int64_t end = AV_NOPTS_VALUE;
  while (av_read_frame(context, packet.get()) >= 0) {
    if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE) {
      first = first == AV_NOPTS_VALUE ? packet->pts : std::min(first, packet->pts);
      const int64_t packetEnd = packet->pts + std::max<int64_t>(packet->duration, 0);
      end = end == AV_NOPTS_VALUE ? packetEnd : std::max(end, packetEnd);
    }
    av_packet_unref(packet.get());
  }
  if (first == AV_NOPTS_VALUE) return std::nullopt;
  // The header's own figure when it has one (a finished file): it counts the last frame's
  // duration, which the packets may not carry.
  const int64_t declared = context->streams[video]->duration;
  return std::max(double(end - first), declared == AV_NOPTS_VALUE ? 0.0 : double(declared)) * av_q2d(timeBase);
}

}  // namespace vm
