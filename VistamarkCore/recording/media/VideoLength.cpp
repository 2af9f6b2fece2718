/*
 * Opens the video through a checked descriptor, hands that same descriptor to the demuxer, then
 * reads every packet to find the earliest start and the latest end of the picture. Each failed
 * step gives no value, and the handles clean up on every return.
 */
#include "recording/media/VideoLength.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/libav/LibavHandles.h"

namespace vm {

std::optional<double> VideoLength::seconds(const QString& dir, const QString& name) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
    return std::nullopt;
  const int folder = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return std::nullopt;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the fstat below then
  // refuses whatever is not a regular file.
  const int video = ::openat(folder, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  ::close(folder);
  if (video < 0) return std::nullopt;
  const std::unique_ptr<int, void (*)(int*)> closeVideo(new int(video), [](int* fd) {
    ::close(*fd);
    delete fd;
  });
  struct stat facts {};
  if (::fstat(video, &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;

  libav::quietLogs();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* context = nullptr;
  const QByteArray url = QStringLiteral("file:/proc/self/fd/%1").arg(video).toUtf8();
  const int opened = avformat_open_input(&context, url.constData(), av_find_input_format("mp4"), &options);
  av_dict_free(&options);
  if (opened < 0) return std::nullopt;
  // Owned only from here on: avformat_open_input frees the context itself when it fails.
  libav::InputPtr input(context);
  if (avformat_find_stream_info(context, nullptr) < 0) return std::nullopt;
  const int stream = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return std::nullopt;
  const AVRational timeBase = context->streams[stream]->time_base;
  libav::PacketPtr packet(av_packet_alloc());
  int64_t first = AV_NOPTS_VALUE;
  int64_t end = AV_NOPTS_VALUE;
  while (av_read_frame(context, packet.get()) >= 0) {
    if (packet->stream_index == stream && packet->pts != AV_NOPTS_VALUE) {
      // Packets come in decoding order, which can differ from display order, so both ends are
      // tracked with min and max.
      first = first == AV_NOPTS_VALUE ? packet->pts : std::min(first, packet->pts);
      const int64_t packetEnd = packet->pts + std::max<int64_t>(packet->duration, 0);
      end = end == AV_NOPTS_VALUE ? packetEnd : std::max(end, packetEnd);
    }
    av_packet_unref(packet.get());
  }
  if (first == AV_NOPTS_VALUE) return std::nullopt;
  // The header's own figure when it has one (a finished file): it counts the last frame's
  // duration, which the packets may not carry.
  const int64_t declared = context->streams[stream]->duration;
  // At a time base of 1/1000, packets from 0 to 2000 and a declared 2033 give 2.033 seconds;
  // without a declared length, 2.0.
  return std::max(double(end - first), declared == AV_NOPTS_VALUE ? 0.0 : double(declared)) * av_q2d(timeBase);
}

}  // namespace vm
