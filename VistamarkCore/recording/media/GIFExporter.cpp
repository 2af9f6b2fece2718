#include "recording/media/GIFExporter.h"

#include <QDir>
#include <QFileInfo>

#include <gif_lib.h>

#include <cmath>
#include <deque>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "core/SessionFile.h"
#include "platform/libav/LibavHandles.h"

namespace vm {

using namespace libav;

namespace {

// The recording's frames, decoded in order and sampled at `fps`: for each sample time the last
// frame shown by then (or within half an interval after it).
class FrameSampler {
 public:
  FrameSampler(const QString& path, int maxWidth, int fps) : fps_(fps) {
    quietLogs();
    quietLogs();
    // Only the mp4 demuxer and only plain file access: a file that merely carries the name (a
    // playlist, a concat list) must not make the demuxer reach for other files or the network.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    const QByteArray url = "file:" + QFileInfo(path).absoluteFilePath().toUtf8();
    int result = avformat_open_input(&context, url.constData(), av_find_input_format("mp4"), &options);
    av_dict_free(&options);
    if (result < 0) throw GIFExporter::MediaLoadingError(errorText(result).toStdString());
    input_.reset(context);
    result = avformat_find_stream_info(context, nullptr);
    if (result < 0) throw GIFExporter::MediaLoadingError(errorText(result).toStdString());

    const double duration = context->duration == AV_NOPTS_VALUE ? 0 : double(context->duration) / AV_TIME_BASE;
    if (!(duration > 0)) throw GIFExporter::GIFError(GIFExporter::GIFError::Case::invalidDuration);
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) throw GIFExporter::GIFError(GIFExporter::GIFError::Case::noVideoTrack);
    stream_ = context->streams[index];
    for (unsigned i = 0; i < context->nb_streams; ++i)
      if (int(i) != index) context->streams[i]->discard = AVDISCARD_ALL;

    const int w = stream_->codecpar->width;
    const int h = stream_->codecpar->height;
    const double scale = std::min(double(maxWidth) / w, 1.0);
    width_ = std::max(1, int(w * scale));
    height_ = std::max(1, int(h * scale));
    count_ = int64_t(duration * fps);
  }

  int width() const { return width_; }
  int height() const { return height_; }

  // Calls `deliver` with the R, G and B planes (width × height each) of every sample, in time order.
  using Deliver = std::function<void(const uint8_t* r, const uint8_t* g, const uint8_t* b)>;
  void run(const Deliver& deliver) {
    if (count_ == 0) return;
    QString error;
    CodecContextPtr decoder = openDecoderThreaded(&error);
    if (!decoder) throw GIFExporter::MediaLoadingError(error.toStdString());
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    FramePtr held(av_frame_alloc());
    bool holding = false;
    const double tolerance = 0.5 / fps_;
    int64_t next = 0;

    auto receive = [&] {
      while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
        const double shown = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                 ? 0
                                 : frame->best_effort_timestamp * av_q2d(stream_->time_base);
        // Sample times this frame comes too late for take the frame before it.
        while (next < count_ && double(next) / fps_ + tolerance < shown) {
          emitFrame(holding ? *held : *frame, deliver);
          ++next;
        }
        av_frame_unref(held.get());
        av_frame_move_ref(held.get(), frame.get());
        holding = true;
      }
    };
    while (next < count_ && av_read_frame(input_.get(), packet.get()) >= 0) {
      if (packet->stream_index == stream_->index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
        receive();
      av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    for (; holding && next < count_; ++next) emitFrame(*held, deliver);
  }

 private:
  CodecContextPtr openDecoderThreaded(QString* error) {
    const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    if (!codec) {
      *error = "no decoder for the video";
      return nullptr;
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    int result = avcodec_parameters_to_context(context.get(), stream_->codecpar);
    context->thread_count = 0;  // as many as the machine has
    // Frames are shrunk to a third or less and quantised to 256 colours: the deblocking filter's
    // work would not survive that, so it is skipped.
    context->skip_loop_filter = AVDISCARD_ALL;
    context->flags2 |= AV_CODEC_FLAG2_FAST;
    if (result >= 0) result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) {
      *error = errorText(result);
      return nullptr;
    }
    return context;
  }

  void emitFrame(const AVFrame& frame, const Deliver& deliver) {
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height,
                                       AVPixelFormat(frame.format), width_, height_, AV_PIX_FMT_GBRP,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) return;
    const size_t plane = size_t(width_) * height_;
    planes_.resize(plane * 3);
    // GBRP: green, blue, red
    uint8_t* out[3] = {planes_.data(), planes_.data() + plane, planes_.data() + 2 * plane};
    const int strides[3] = {width_, width_, width_};
    sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, out, strides);
    deliver(out[2], out[0], out[1]);
  }

  int fps_;
  InputPtr input_;
  AVStream* stream_ = nullptr;
  SwsPtr scaler_;
  std::vector<uint8_t> planes_;
  int width_ = 0;
  int height_ = 0;
  int64_t count_ = 0;
};

// One frame's part of a GIF file (graphic control block, image descriptor with its own colour
// table, compressed pixels), made by giflib into memory.
QByteArray encodeFrame(int width, int height, int delayCentiseconds, std::vector<GifByteType> planes) {
  const size_t size = size_t(width) * height;
  GifByteType* r = planes.data();
  GifByteType* g = r + size;
  GifByteType* b = g + size;
  std::vector<GifByteType> indices(size);
  int colours = 256;
  GifColorType palette[256] = {};
  if (GifQuantizeBuffer(width, height, &colours, r, g, b, indices.data(), palette) != GIF_OK) return {};

  QByteArray bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, [](GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
  }, &error);
  if (!gif) return {};
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSAL_UNSPECIFIED;
  control.DelayTime = delayCentiseconds;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  ColorMapObject* map = GifMakeMapObject(256, palette);
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK &&
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, map) == GIF_OK;
  for (int y = 0; ok && y < height; ++y)
    ok = EGifPutLine(gif, indices.data() + size_t(y) * width, width) == GIF_OK;
  GifFreeMapObject(map);
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  // giflib wrote a whole file: drop its header and screen descriptor (13 bytes, no global colour
  // table) and its trailer, keeping the frame.
  constexpr int header = 13;
  if (!ok || bytes.size() <= header + 1) return {};
  return bytes.mid(header, bytes.size() - header - 1);
}

// An endlessly looping GIF streamed into a temporary file that replaces the target on commit.
// Frames are compressed on several threads, a bounded number at a time, and written in order:
// memory stays flat, whatever the length.
class GifStream {
 public:
  GifStream(const QString& path, int width, int height, double delaySeconds)
      : width_(width), height_(height), delay_(int(std::lround(delaySeconds * 100))) {
    // Never written through a link at the name: a temporary file in the session folder, renamed.
    const QFileInfo target(path);
    if (!file_.open(target.path(), target.fileName()))
      throw GIFExporter::GIFError(GIFExporter::GIFError::Case::cannotCreateDestination);
    QByteArray header("GIF89a");
    // Logical screen: width, height (little-endian), no global colour table, 8-bit colour.
    header.append(char(width & 0xff)).append(char(width >> 8));
    header.append(char(height & 0xff)).append(char(height >> 8));
    header.append(char(0x70)).append(char(0)).append(char(0));
    // NETSCAPE2.0 application block with loop count 0: repeat forever.
    header.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    write(header);
  }

  void add(const uint8_t* r, const uint8_t* g, const uint8_t* b) {
    const size_t size = size_t(width_) * height_;
    std::vector<GifByteType> planes(size * 3);
    std::copy(r, r + size, planes.begin());
    std::copy(g, g + size, planes.begin() + size);
    std::copy(b, b + size, planes.begin() + 2 * size);
    if (pending_.size() >= maxPending()) writeOldest();
    pending_.push_back(std::async(std::launch::async, encodeFrame, width_, height_, delay_, std::move(planes)));
  }

  void commit() {
    while (!pending_.empty()) writeOldest();
    write(QByteArray(1, ';'));
    if (!file_.commit()) throw GIFExporter::GIFError(GIFExporter::GIFError::Case::finalizeFailed);
  }

 private:
  static size_t maxPending() { return std::max(2u, std::thread::hardware_concurrency()); }

  void writeOldest() {
    const QByteArray frame = pending_.front().get();
    pending_.pop_front();
    if (frame.isEmpty()) throw GIFExporter::GIFError(GIFExporter::GIFError::Case::finalizeFailed);
    write(frame);
  }

  void write(const QByteArray& bytes) {
    if (!file_.write(bytes))
      throw GIFExporter::GIFError(GIFExporter::GIFError::Case::finalizeFailed);
  }

  SessionFileWriter file_;  // dropped uncommitted, it removes its temporary file
  int width_;
  int height_;
  int delay_;  // hundredths of a second
  std::deque<std::future<QByteArray>> pending_;
};

}  // namespace

GIFExporter::GIFError::GIFError(Case c) : case_(c), what_(errorDescription().toStdString()) {}

QString GIFExporter::GIFError::errorDescription() const {
  switch (case_) {
    case Case::noMP4Found: return "No recording.mp4 found in session";
    case Case::noFramesExtracted: return "Could not extract frames from video";
    case Case::invalidDuration: return "Video has invalid duration";
    case Case::noVideoTrack: return "No video track in recording";
    case Case::cannotCreateDestination: return "Could not create GIF file";
    case Case::finalizeFailed: return "Failed to write GIF";
  }
  return {};
}

GIFExporter::ExportResult GIFExporter::exportGIF(const QString& sessionDir, int maxWidth, int fps) {
  const QDir dir(sessionDir);
  const QString source = dir.filePath("recording.mp4");
  const QString target = dir.filePath("recording.gif");
  if (!QFileInfo(source).isFile()) throw GIFError(GIFError::Case::noMP4Found);
  fps = std::clamp(fps, 1, 1000);

  FrameSampler sampler(source, std::max(maxWidth, 1), fps);
  std::unique_ptr<GifStream> gif;  // made at the first frame: no frames, no file
  int frameCount = 0;
  sampler.run([&](const uint8_t* r, const uint8_t* g, const uint8_t* b) {
    if (!gif) gif = std::make_unique<GifStream>(target, sampler.width(), sampler.height(), 1.0 / fps);
    gif->add(r, g, b);
    ++frameCount;
  });
  if (frameCount == 0) throw GIFError(GIFError::Case::noFramesExtracted);
  gif->commit();

  const QFileInfo written(target);
  return {target, frameCount, written.exists() ? int64_t(written.size()) : 0};
}

}  // namespace vm
