#include "platform/libav/LibavMediaCapture.h"

#include "platform/ThreadName.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/libav/AudioArrivalClock.h"
#include "platform/libav/LibavHandles.h"

namespace vm {
namespace {

using namespace libav;

void registerInputDevices() {
  static std::once_flag once;
  std::call_once(once, [] { avdevice_register_all(); });
  quietLogs();
}

// How long closing a stream waits for its reader. PulseAudio's input waits for sound without
// heeding libav's interrupt callback, so a source that stops delivering (suspended, or a server
// that hangs) would hold the reader in its read for good; past this bound the reader is left to
// end by itself, and never calls its handler again.
constexpr auto kCloseBound = std::chrono::milliseconds(800);

// What the reading thread uses, shared with it so that a reader left behind at close still has it.
struct ReaderState {
  InputPtr input;
  AVStream* stream = nullptr;
  CodecContextPtr decoder;
  std::atomic<bool> stopping{false};
  // Held while the handler runs; whoever sets `stopping` and then takes it knows no call is under
  // way or will start.
  std::mutex handlerMutex;
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;  // guarded by doneMutex

  static int interrupted(void* self) { return static_cast<ReaderState*>(self)->stopping.load(); }
};

// Reads one device on a thread of its own. Packets are stamped on the host clock by their own
// timestamps and handed out no earlier than that time: a real device delivers in real time
// anyway, a generated test source is held to it. PulseAudio's sound is stamped by when it
// arrives (AudioArrivalClock): its packets' own times are counted from the samples, and drift
// away from the host clock with a source that hands over seconds at once and loses some.
class LibavStream : public CaptureStream {
 public:
  ~LibavStream() override {
    if (!thread_.joinable()) return;
    state_->stopping = true;
    bool ended;
    {
      std::unique_lock lock(state_->doneMutex);
      ended = state_->doneChanged.wait_for(lock, kCloseBound, [&] { return state_->done; });
    }
    if (ended) {
      thread_.join();
      return;
    }
    // Still inside the device's read: wait only for a handler call under way, then leave it.
    std::lock_guard lock(state_->handlerMutex);
    thread_.detach();
  }

  bool open(const QString& format, const QString& url, AVMediaType type, QString* error) {
    registerInputDevices();
    const AVInputFormat* input = av_find_input_format(format.toUtf8().constData());
    if (!input) {
      if (error) *error = "no input format " + format;
      return false;
    }
    AVFormatContext* context = avformat_alloc_context();
    context->interrupt_callback = {&ReaderState::interrupted, state_.get()};
    AVDictionary* options = nullptr;
    captureTimestamps_ = format == QLatin1String("pulse");
    // Small blocks (20 ms at the input's 48 kHz stereo 16-bit) arrive close to their capture,
    // where the source allows it; a source with a fixed latency still hands out seconds at once.
    if (captureTimestamps_) av_dict_set(&options, "fragment_size", "3840", 0);
    int result = avformat_open_input(&context, url.toUtf8().constData(), input, &options);
    av_dict_free(&options);
    if (result < 0) {  // avformat_open_input frees the context on failure
      if (error) *error = errorText(result);
      return false;
    }
    state_->input.reset(context);
    // PulseAudio's input knows its stream from the start; probing would only hold back the first
    // second of sound.
    result = captureTimestamps_ ? 0 : avformat_find_stream_info(context, nullptr);
    if (result >= 0) result = av_find_best_stream(context, type, -1, -1, nullptr, 0);
    if (result < 0) {
      if (error) *error = errorText(result);
      return false;
    }
    state_->stream = context->streams[result];
    state_->decoder = openDecoder(state_->stream, error);
    return bool(state_->decoder);
  }

  void run(std::function<void(const AVFrame&, int64_t hostTimeUs)> onFrame) {
    // The thread owns copies of everything it touches: it may outlive this object.
    Pacing pacing;
    pacing.captureTimestamps = captureTimestamps_;
    thread_ = std::thread([state = state_, pacing, onFrame = std::move(onFrame)]() mutable {
      nameThisThread("media-capture");
      readLoop(*state, pacing, onFrame);
      state->input.reset();  // closes the device here, whether or not the stream still waits
      std::lock_guard lock(state->doneMutex);
      state->done = true;
      state->doneChanged.notify_all();
    });
  }

 private:
  // Turns a frame's own timestamp into host time.
  struct Pacing {
    bool captureTimestamps = false;
    AudioArrivalClock arrivals;
    bool anchored = false;
    int64_t anchorHostUs = 0;
    int64_t anchorPtsUs = 0;
  };

  static void readLoop(ReaderState& state, Pacing& pacing,
                       const std::function<void(const AVFrame&, int64_t)>& onFrame) {
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    while (!state.stopping) {
      const int result = av_read_frame(state.input.get(), packet.get());
      if (result == AVERROR(EAGAIN)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      if (result < 0) break;  // device gone or stopping
      if (packet->stream_index == state.stream->index &&
          avcodec_send_packet(state.decoder.get(), packet.get()) >= 0) {
        while (avcodec_receive_frame(state.decoder.get(), frame.get()) >= 0) {
          const int64_t stamp = pacing.captureTimestamps ? capturedAt(pacing, *frame)
                                                         : paceTo(state, pacing, frame->best_effort_timestamp);
          std::lock_guard lock(state.handlerMutex);
          if (state.stopping) break;
          onFrame(*frame, stamp);
          av_frame_unref(frame.get());
        }
      }
      av_packet_unref(packet.get());
    }
  }

  // The host time at which the frame's first sample was captured.
  static int64_t capturedAt(Pacing& pacing, const AVFrame& frame) {
    return pacing.arrivals.place(hostTimeMicros(), frame.nb_samples, frame.sample_rate);
  }

  // The host time of a frame with timestamp `pts`; waits until that time has come.
  static int64_t paceTo(const ReaderState& state, Pacing& pacing, int64_t pts) {
    const int64_t now = hostTimeMicros();
    if (pts == AV_NOPTS_VALUE) return now;
    const int64_t ptsUs = av_rescale_q(pts, state.stream->time_base, AVRational{1, 1000000});
    int64_t stamp = pacing.anchorHostUs + (ptsUs - pacing.anchorPtsUs);
    // First frame, or a device whose clock ran away from ours: start counting from now.
    if (!pacing.anchored || stamp < now - 500000 || stamp > now + 2000000) {
      pacing.anchored = true;
      pacing.anchorHostUs = now;
      pacing.anchorPtsUs = ptsUs;
      return now;
    }
    while (!state.stopping && hostTimeMicros() < stamp)
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::min<int64_t>(stamp - hostTimeMicros(), 20000)));
    return stamp;
  }

  std::shared_ptr<ReaderState> state_ = std::make_shared<ReaderState>();
  bool captureTimestamps_ = false;
  std::thread thread_;
};

QImage toImage(const AVFrame& frame, SwsPtr& scaler) {
  scaler.reset(sws_getCachedContext(scaler.release(), frame.width, frame.height,
                                    AVPixelFormat(frame.format), frame.width, frame.height,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return {};
  // BGRA in memory is Qt's ARGB32 on little-endian machines
  QImage image(frame.width, frame.height, QImage::Format_ARGB32);
  uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
  const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
  sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
  return image;
}

}  // namespace

LibavMediaCapture::LibavMediaCapture() : LibavMediaCapture(InputFormats{}) {}
LibavMediaCapture::LibavMediaCapture(InputFormats formats) : formats_(std::move(formats)) {}

std::unique_ptr<CaptureStream> LibavMediaCapture::openCamera(const CaptureDevice& device,
                                                             FrameHandler onFrame, QString* error) {
  auto stream = std::make_unique<LibavStream>();
  if (!stream->open(formats_.camera, device.uniqueId, AVMEDIA_TYPE_VIDEO, error)) return nullptr;
  auto scaler = std::make_shared<SwsPtr>();
  stream->run([onFrame = std::move(onFrame), scaler](const AVFrame& frame, int64_t) {
    const QImage image = toImage(frame, *scaler);
    if (!image.isNull()) onFrame(image);
  });
  return stream;
}

std::unique_ptr<CaptureStream> LibavMediaCapture::openMicrophone(const CaptureDevice& device,
                                                                 SampleHandler onSamples,
                                                                 QString* error) {
  auto stream = std::make_unique<LibavStream>();
  if (!stream->open(formats_.microphone, device.uniqueId, AVMEDIA_TYPE_AUDIO, error)) return nullptr;
  auto resamplerSlot = std::make_shared<SwrPtr>();
  stream->run([onSamples = std::move(onSamples), resamplerSlot](const AVFrame& frame,
                                                                 int64_t hostTimeUs) {
    SwrPtr& resampler = *resamplerSlot;
    const int channels = frame.ch_layout.nb_channels;
    if (channels <= 0 || frame.sample_rate <= 0 || frame.nb_samples <= 0) return;
    if (!resampler) {  // to interleaved float at the device's own rate and channels
      SwrContext* context = nullptr;
      AVChannelLayout layout = frame.ch_layout;  // shallow copy: the call does not change it
      if (swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_FLT, frame.sample_rate, &layout,
                              AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr) < 0 ||
          swr_init(context) < 0) {
        swr_free(&context);
        return;
      }
      resampler.reset(context);
    }
    AudioSamples samples;
    samples.sampleRate = frame.sample_rate;
    samples.channels = channels;
    samples.hostTimeUs = hostTimeUs;
    samples.interleaved.resize(size_t(frame.nb_samples) * channels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.interleaved.data())};
    const int converted = swr_convert(resampler.get(), out, frame.nb_samples,
                                      const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (converted <= 0) return;
    samples.interleaved.resize(size_t(converted) * channels);
    onSamples(samples);
  });
  return stream;
}

}  // namespace vm
