/*
 * Ties each libav object to its matching release function through unique_ptr, so early returns and
 * error paths free it without extra code. The helpers below limit libav's logging, turn its error
 * codes into text and open a decoder for a stream, handing ownership to the caller.
 */
#pragma once
// Owning handles for libav objects, and libav's error codes as text.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>

#include <memory>
#include <mutex>

namespace vm::libav {

struct CodecContextDeleter {
  // libav's free functions that take a pointer to the pointer also null it. Here that clears only
  // the by-value parameter, which is enough because unique_ptr gives up its own copy.
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoDeleter {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct InputDeleter {
  // Closes the underlying file or device as well as freeing the context, so resetting an InputPtr
  // ends the input.
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;

// libav and the encoders chat on standard error by default; we report failures ourselves.
inline void quietLogs() {
  // The log level is global to the process. Setting it once means later calls do not override a
  // level chosen elsewhere in the meantime.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

inline QString errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // The result can be ignored: for an unknown code av_strerror still writes a generic message
  // containing the number.
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

// A decoder opened on `stream`'s parameters; null with `error` set when there is none.
inline CodecContextPtr openDecoder(const AVStream* stream, QString* error) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    if (error) *error = "no decoder for the stream";
    return nullptr;
  }
  // Owned from here on, so the failure return below frees the context too.
  CodecContextPtr context(avcodec_alloc_context3(codec));
  int result = avcodec_parameters_to_context(context.get(), stream->codecpar);
  // The stream's parameters must be in the context before it is opened, as decoders read their
  // setup data from it. Opening is skipped when the copy failed, so `result` keeps the first
  // error.
  if (result >= 0) result = avcodec_open2(context.get(), codec, nullptr);
  if (result < 0) {
    if (error) *error = errorText(result);
    return nullptr;
  }
  return context;
}

}  // namespace vm::libav
