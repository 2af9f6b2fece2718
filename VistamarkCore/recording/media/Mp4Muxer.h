#pragma once
// One MPEG-4 file that several encoders write into from different threads. Fragmented at every
// video key frame and after at most kFragmentUs of picture (a fragment need not begin with a key
// frame: the file is played from its start), so a process that dies mid-recording
// still leaves a file that plays up to the last fragment, at most that far behind the last frame
// encoded. Each stream's packets go into the file as they come, never held back for another
// stream's: a microphone that hands over no sound (a stalled or muted device) holds up nothing.
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/libav/LibavHandles.h"

namespace vm {

class Mp4Muxer {
 public:
  // Null with `error` set when the file cannot be made.
  static std::unique_ptr<Mp4Muxer> create(const QString& path, QString* error);
  ~Mp4Muxer();

  // Before writeHeader: encoders must set `AV_CODEC_FLAG_GLOBAL_HEADER` when this says so.
  bool needsGlobalHeader() const;
  AVStream* addStream(const AVCodecContext* encoder, QString* error);
  bool writeHeader(QString* error);

  static constexpr int64_t kFragmentUs = 1000000;

  // Any thread. Takes the packet's data; its times are in `encoderTimeBase`.
  void write(AVPacket* packet, AVStream* stream, AVRational encoderTimeBase);
  // The first write's error so far (a negative libav code); 0 while every write went through.
  int firstError() const { return firstError_; }
  // Writes the index and closes the file; false with `error` set when any write failed.
  bool finish(QString* error);

 private:
  Mp4Muxer() = default;

  std::mutex mutex_;
  AVFormatContext* context_ = nullptr;
  bool headerWritten_ = false;
  bool finished_ = false;
  int videoStreamIndex_ = -1;
  int64_t fragmentStartUs_ = 0;  // where the current fragment's picture begins
  int64_t leadUs_ = 0;           // every stream's times are moved on by this
  std::vector<bool> started_;    // by stream index: its first packet was written
  std::atomic<int> firstError_{0};
};

}  // namespace vm
