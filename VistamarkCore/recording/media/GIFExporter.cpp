#include "recording/media/GIFExporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <gif_lib.h>

#include <cmath>
#include <deque>
#include <functional>
#include <future>
#include <thread>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/SessionFile.h"
#include "platform/WorkerPool.h"
#include "platform/libav/LibavHandles.h"
#include "recording/media/GifPalette.h"

namespace vm {

using namespace libav;

namespace {

// The recording's frames, decoded in order and sampled at `fps`: for each sample time the last
// frame shown by then (or within half an interval after it).
class FrameSampler {
 public:
  FrameSampler(const QString& path, int maxWidth, int fps, const std::atomic<bool>* cancelled)
      : fps_(fps), cancelled_(cancelled) {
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
    checkCancelled();
    if (count_ == 0) return;
    QString error;
    CodecContextPtr decoder = openDecoderThreaded(&error);
    if (!decoder) throw GIFExporter::MediaLoadingError(error.toStdString());
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    FramePtr held(av_frame_alloc());
    bool holding = false;
    double heldShown = 0;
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
        heldShown = shown;
      }
    };
    while (next < count_ && av_read_frame(input_.get(), packet.get()) >= 0) {
      checkCancelled();
      if (packet->stream_index == stream_->index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
        receive();
      av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    // The last frame covers the samples up to its own time, not the rest of whatever length the
    // file claims: a header saying hours must not turn one frame into thousands.
    for (; holding && next < count_ && double(next) / fps_ <= heldShown + tolerance; ++next) emitFrame(*held, deliver);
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
    if (result >= 0) result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) {
      *error = errorText(result);
      return nullptr;
    }
    return context;
  }

  void checkCancelled() const {
    if (cancelled_ && cancelled_->load(std::memory_order_relaxed)) throw GIFExporter::Cancelled();
  }

  void emitFrame(const AVFrame& frame, const Deliver& deliver) {
    checkCancelled();
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height,
                                       AVPixelFormat(frame.format), width_, height_, AV_PIX_FMT_GBRP,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr));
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
  const std::atomic<bool>* cancelled_;
  InputPtr input_;
  AVStream* stream_ = nullptr;
  SwsPtr scaler_;
  std::vector<uint8_t> planes_;
  int width_ = 0;
  int height_ = 0;
  int64_t count_ = 0;
};

// What one frame writes: a rectangle of the picture, and per pixel whether it is written or
// left transparent (what the previous frames show there is still right).
struct FramePatch {
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<uint8_t> rgb;      // width × height × 3, row by row
  std::vector<uint8_t> written;  // width × height, 1 where the pixel is written
};

// Colour indices of a patch: the table's nearest colour, the rounding error of each pixel spread
// over its unwritten neighbours (Floyd-Steinberg) so gradients keep their average colour.
std::vector<GifByteType> indicesOf(const FramePatch& patch, const GifPalette& palette,
                                   GIFExporter::Dithering dithering) {
  const int w = patch.width, h = patch.height;
  std::vector<GifByteType> indices(size_t(w) * h);
  const bool diffuse = dithering == GIFExporter::Dithering::errorDiffusion;
  // Errors in sixteenths, for this row and the next, with a spare column at each end.
  std::vector<int> errorRow(size_t(w + 2) * 3, 0), errorNext(size_t(w + 2) * 3, 0);
  const auto& colours = palette.colours();
  for (int y = 0; y < h; ++y) {
    std::fill(errorNext.begin(), errorNext.end(), 0);
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (!patch.written[i]) {
        indices[i] = GifPalette::kTransparentIndex;
        continue;
      }
      int value[3];
      for (int k = 0; k < 3; ++k) {
        const int carried = diffuse ? errorRow[size_t(x + 1) * 3 + k] / 16 : 0;
        value[k] = std::clamp(int(patch.rgb[i * 3 + k]) + carried, 0, 255);
      }
      const uint8_t index = palette.nearest(value[0], value[1], value[2]);
      indices[i] = index;
      if (!diffuse) continue;
      const uint32_t shown = colours[index];
      const int got[3] = {int(shown >> 16), int((shown >> 8) & 0xff), int(shown & 0xff)};
      for (int k = 0; k < 3; ++k) {
        const int error = value[k] - got[k];
        errorRow[size_t(x + 2) * 3 + k] += error * 7;
        errorNext[size_t(x) * 3 + k] += error * 3;
        errorNext[size_t(x + 1) * 3 + k] += error * 5;
        errorNext[size_t(x + 2) * 3 + k] += error;
      }
    }
    std::swap(errorRow, errorNext);
  }
  return indices;
}

// One frame's part of a GIF file (graphic control block, image descriptor, compressed pixels of
// its rectangle, colours from the file's table), made by giflib into memory.
QByteArray encodeFrame(const FramePatch& patch, const GifPalette& palette, GIFExporter::Dithering dithering,
                       int delayCentiseconds) {
  const std::vector<GifByteType> indices = indicesOf(patch, palette, dithering);
  QByteArray bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, [](GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
  }, &error);
  if (!gif) return {};
  GraphicsControlBlock control{};
  // Each frame is drawn over the last: what it leaves transparent keeps the earlier pixels.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delayCentiseconds;
  control.TransparentColor = GifPalette::kTransparentIndex;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  GifColorType table[256] = {};
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = palette.colours()[size_t(i)];
    table[i] = {GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
  }
  ColorMapObject* map = GifMakeMapObject(256, table);
  // giflib writes a whole file; the screen descriptor takes the file's colour table (giflib
  // wants one somewhere) and is cut off below with the header.
  bool ok = EGifPutScreenDesc(gif, patch.left + patch.width, patch.top + patch.height, 8, 0, map) == GIF_OK &&
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK &&
            EGifPutImageDesc(gif, patch.left, patch.top, patch.width, patch.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < patch.height; ++y)
    ok = EGifPutLine(gif, const_cast<GifByteType*>(indices.data()) + size_t(y) * patch.width, patch.width) == GIF_OK;
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  // Header, screen descriptor and colour table (13 + 768 bytes), and the trailer, go.
  constexpr int header = 13 + 3 * 256;
  if (!ok || bytes.size() <= header + 1) return {};
  return bytes.mid(header, bytes.size() - header - 1);
}

// Decides, frame after frame, which pixels must be written: those that differ from what the GIF
// already shows there by more than the video's noise. The first frame is written whole.
class ChangeFinder {
 public:
  // Per channel, a change this small from what is shown is noise of the video, not a change.
  static constexpr int kUnchanged = 3;

  ChangeFinder(int width, int height) : width_(width), height_(height), shown_(size_t(width) * height * 3) {}

  FramePatch next(const uint8_t* r, const uint8_t* g, const uint8_t* b) {
    const size_t size = size_t(width_) * height_;
    changed_.assign(size, 0);
    int left = width_, top = height_, right = -1, bottom = -1;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const size_t i = size_t(y) * width_ + x;
        const uint8_t* shown = &shown_[i * 3];
        const bool differs = first_ || std::abs(int(r[i]) - shown[0]) > kUnchanged ||
                             std::abs(int(g[i]) - shown[1]) > kUnchanged ||
                             std::abs(int(b[i]) - shown[2]) > kUnchanged;
        if (!differs) continue;
        changed_[i] = 1;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    first_ = false;
    FramePatch patch;
    if (right >= 0) {
      patch.left = left;
      patch.top = top;
      patch.width = right - left + 1;
      patch.height = bottom - top + 1;
    }
    // Nothing changed: one transparent pixel, as every frame needs a picture.
    const size_t patchSize = size_t(patch.width) * patch.height;
    patch.rgb.assign(patchSize * 3, 0);
    patch.written.assign(patchSize, 0);
    if (right < 0) return patch;
    for (int y = 0; y < patch.height; ++y) {
      for (int x = 0; x < patch.width; ++x) {
        const size_t from = size_t(patch.top + y) * width_ + patch.left + x;
        const size_t to = size_t(y) * patch.width + x;
        patch.rgb[to * 3] = r[from];
        patch.rgb[to * 3 + 1] = g[from];
        patch.rgb[to * 3 + 2] = b[from];
        patch.written[to] = changed_[from];
        if (changed_[from]) {
          shown_[from * 3] = r[from];
          shown_[from * 3 + 1] = g[from];
          shown_[from * 3 + 2] = b[from];
        }
      }
    }
    return patch;
  }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> shown_;  // per pixel, the source colour it was last written with
  std::vector<uint8_t> changed_;
  bool first_ = true;
};

// The frames' patches between the reading of the video and the writing of the GIF, which needs
// the colours of all of them first: kept in a hidden temporary file beside the GIF, not in
// memory, so a long recording of moving pictures costs disk for a moment, not memory.
class PatchSpool {
 public:
  explicit PatchSpool(const QString& dir) : file_(QDir(dir).filePath(".recording.gif.XXXXXX.frames")) {
    if (!file_.open()) throw GIFExporter::GIFError(GIFExporter::GIFError::Case::cannotCreateDestination);
  }

  void write(const FramePatch& patch) {
    const int32_t header[4] = {patch.left, patch.top, patch.width, patch.height};
    bool ok = file_.write(reinterpret_cast<const char*>(header), sizeof header) == qint64(sizeof header);
    ok = ok && file_.write(reinterpret_cast<const char*>(patch.rgb.data()), qint64(patch.rgb.size())) ==
                   qint64(patch.rgb.size());
    ok = ok && file_.write(reinterpret_cast<const char*>(patch.written.data()), qint64(patch.written.size())) ==
                   qint64(patch.written.size());
    if (!ok) throw GIFExporter::GIFError(GIFExporter::GIFError::Case::finalizeFailed);
  }

  void rewind() {
    if (!file_.flush() || !file_.seek(0)) throw GIFExporter::GIFError(GIFExporter::GIFError::Case::finalizeFailed);
  }

  bool read(FramePatch& patch) {
    int32_t header[4];
    if (file_.read(reinterpret_cast<char*>(header), sizeof header) != qint64(sizeof header)) return false;
    patch.left = header[0];
    patch.top = header[1];
    patch.width = header[2];
    patch.height = header[3];
    const size_t size = size_t(patch.width) * size_t(patch.height);
    patch.rgb.resize(size * 3);
    patch.written.resize(size);
    return file_.read(reinterpret_cast<char*>(patch.rgb.data()), qint64(size * 3)) == qint64(size * 3) &&
           file_.read(reinterpret_cast<char*>(patch.written.data()), qint64(size)) == qint64(size);
  }

 private:
  QTemporaryFile file_;  // removed when the export ends, however it ends
};

// An endlessly looping GIF streamed into a temporary file that replaces the target on commit.
// Which pixels a frame writes is decided here, in order; the frames' colour indices and
// compression are worked out on several threads, a bounded number at a time, and written in
// order: memory stays flat, whatever the length.
class GifStream {
 public:
  GifStream(const QString& path, int width, int height, double delaySeconds, const GifPalette& palette,
            GIFExporter::Dithering dithering)
      : width_(width),
        height_(height),
        delay_(int(std::lround(delaySeconds * 100))),
        palette_(palette),
        dithering_(dithering) {
    // Never written through a link at the name: a temporary file in the session folder, renamed.
    const QFileInfo target(path);
    if (!file_.open(target.path(), target.fileName()))
      throw GIFExporter::GIFError(GIFExporter::GIFError::Case::cannotCreateDestination);
    QByteArray header("GIF89a");
    // Logical screen: width, height (little-endian), a global colour table of 256 colours.
    header.append(char(width & 0xff)).append(char(width >> 8));
    header.append(char(height & 0xff)).append(char(height >> 8));
    header.append(char(0xf7)).append(char(0)).append(char(0));
    for (uint32_t c : palette.colours()) header.append(char(c >> 16)).append(char(c >> 8)).append(char(c));
    // NETSCAPE2.0 application block with loop count 0: repeat forever.
    header.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    write(header);
  }

  void add(FramePatch patch) {
    if (pending_.size() >= maxPending()) writeOldest();
    // Encoded on the process's shared workers, a bounded number at a time.
    auto frame = std::make_shared<Pending>();
    auto shared = std::make_shared<FramePatch>(std::move(patch));
    frame->done = WorkerPool::shared().post([this, frame, shared] {
      frame->bytes = encodeFrame(*shared, palette_, dithering_, delay_);
    });
    pending_.push_back(frame);
  }

  void commit() {
    while (!pending_.empty()) writeOldest();
    write(QByteArray(1, ';'));
    if (!file_.commit()) throw GIFExporter::GIFError(GIFExporter::GIFError::Case::finalizeFailed);
  }

  // Frames still being encoded are waited for: they use this stream's palette.
  ~GifStream() {
    for (auto& frame : pending_) frame->done.wait();
  }

 private:
  static size_t maxPending() { return std::max(2u, std::thread::hardware_concurrency()); }

  void writeOldest() {
    const std::shared_ptr<Pending> oldest = pending_.front();
    pending_.pop_front();
    oldest->done.get();  // an encoding error is thrown again here
    const QByteArray frame = std::move(oldest->bytes);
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
  const GifPalette& palette_;
  GIFExporter::Dithering dithering_;
  // A frame being encoded: its bytes are there once `done` is ready.
  struct Pending {
    std::shared_future<void> done;
    QByteArray bytes;
  };
  std::deque<std::shared_ptr<Pending>> pending_;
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

GIFExporter::ExportResult GIFExporter::exportGIF(const QString& sessionDir, int maxWidth, int fps,
                                                 const Options& options) {
  const QDir dir(sessionDir);
  const QString source = dir.filePath("recording.mp4");
  const QString target = dir.filePath("recording.gif");
  // Only a regular file at the name, never one a link leads to, and never waited on (a FIFO): it
  // is opened here and the decoder reads that open file.
  const int video = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const std::unique_ptr<int, void (*)(int*)> closeVideo(video >= 0 ? new int(video) : nullptr, [](int* fd) {
    ::close(*fd);
    delete fd;
  });
  struct stat facts {};
  if (video < 0 || ::fstat(video, &facts) != 0 || !S_ISREG(facts.st_mode)) throw GIFError(GIFError::Case::noMP4Found);
  fps = std::clamp(fps, 1, 1000);
  maxWidth = std::max(maxWidth, 1);

  // One reading of the video: what each frame changes goes to the spool, and its colours are
  // counted for the one table; then the frames are written with that table.
  FrameSampler sampler(QStringLiteral("/proc/self/fd/%1").arg(video), maxWidth, fps, options.cancelled);
  auto palette = std::make_unique<GifPalette>();
  std::unique_ptr<PatchSpool> spool;  // made at the first frame: no frames, no file
  std::unique_ptr<ChangeFinder> changes;
  int frameCount = 0;
  sampler.run([&](const uint8_t* r, const uint8_t* g, const uint8_t* b) {
    if (!spool) {
      spool = std::make_unique<PatchSpool>(sessionDir);
      changes = std::make_unique<ChangeFinder>(sampler.width(), sampler.height());
    }
    // Every picture counts whole, for as long as it is shown: a background that never changes
    // needs its colours as much as what moves.
    palette->add(r, g, b, size_t(sampler.width()) * sampler.height());
    spool->write(changes->next(r, g, b));
    ++frameCount;
  });
  if (frameCount == 0) throw GIFError(GIFError::Case::noFramesExtracted);
  palette->build();
  spool->rewind();

  GifStream gif(target, sampler.width(), sampler.height(), 1.0 / fps, *palette, options.dithering);
  FramePatch patch;
  for (int i = 0; i < frameCount; ++i) {
    if (options.cancelled && options.cancelled->load(std::memory_order_relaxed)) throw Cancelled();
    if (!spool->read(patch)) throw GIFError(GIFError::Case::finalizeFailed);
    gif.add(std::move(patch));
    patch = FramePatch();
  }
  gif.commit();

  const QFileInfo written(target);
  return {target, frameCount, written.exists() ? int64_t(written.size()) : 0};
}

}  // namespace vm
