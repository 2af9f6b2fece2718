#pragma once
// A recorder with scripted frames, a fake clock, a fake desktop (for window lookups) and a video
// writer that records what it was asked. Ticks run only when a test asks for them.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "TestEnvironment.h"
#include "core/StorageManager.h"
#include "platform/PlatformError.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDesktop.h"
#include "recording/RecordingFrameSource.h"
#include "recording/RecorderVideoOutput.h"
#include "recording/ScreenRecorder.h"

// Readable failure messages for Qt texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[';
  for (const QString& text : list) *out << "\n  \"" << text.toStdString() << '"';
  *out << ']';
}
QT_END_NAMESPACE

namespace recording_test {

constexpr int kFrameWidth = 320;   // cells of 40 × 40 pixels: 100 samples each
constexpr int kFrameHeight = 240;
const QColor kGray(128, 128, 128);

struct Cell {
  int col;
  int row;
};

// A frame of `base` with a strip of `fill` across the top fifth of each listed grid cell: a
// change of 20 % of the cell's samples, small enough to be minor.
inline QImage frame(QColor base, const std::vector<Cell>& cells = {}, QColor fill = Qt::white,
                    QSize size = QSize(kFrameWidth, kFrameHeight)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(base);
  QPainter painter(&image);
  const int cw = size.width() / 8, ch = size.height() / 6;
  for (const Cell& cell : cells) painter.fillRect(cell.col * cw, cell.row * ch, cw, ch / 5, fill);
  return image;
}

// Hands out queued frames (the last one again when the queue is empty); can fail or hold a
// capture until a test releases it.
class ScriptedFrameSource : public vm::RecordingFrameSource {
 public:
  vm::RecordedFrame capture(const vm::RecordingTarget& target, bool showsCursor) override {
    return take(target, showsCursor, false);
  }
  vm::RecordedFrame captureForVideo(const vm::RecordingTarget& target, bool showsCursor) override {
    return take(target, showsCursor, true);
  }
  vm::RecordedFrame take(const vm::RecordingTarget& target, bool showsCursor, bool forVideo) {
    std::unique_lock lock(mutex_);
    calls_.push_back({target, showsCursor});
    forVideo_.push_back(forVideo);
    captureStarted_.notify_all();
    released_.wait(lock, [&] { return !holding_; });
    if (failure_) throw vm::PlatformError(*failure_);
    if (!frames_.empty()) {
      last_ = frames_.front();
      frames_.pop_front();
    }
    return {last_, last_.width(), last_.height()};
  }

  void push(const QImage& image) {
    std::lock_guard lock(mutex_);
    frames_.push_back(image);
  }
  // The screen shows `image` from now on: frames pushed and not yet captured are gone (a tick
  // whose frame the encoder had no room for captures nothing).
  void show(const QImage& image) {
    std::lock_guard lock(mutex_);
    frames_.clear();
    last_ = image;
  }
  void fail(std::optional<QString> message) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
  }
  // While held, every capture waits after it has begun.
  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    released_.notify_all();
  }
  // Waits until `count` captures have begun in all.
  bool waitForCaptures(size_t count) {
    std::unique_lock lock(mutex_);
    return captureStarted_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_.size() >= count; });
  }
  size_t captureCount() {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }
  std::vector<std::pair<vm::RecordingTarget, bool>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // For each capture so far, whether it was for the video alone.
  std::vector<bool> forVideo() {
    std::lock_guard lock(mutex_);
    return forVideo_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable captureStarted_, released_;
  std::deque<QImage> frames_;
  QImage last_ = frame(kGray);
  std::optional<QString> failure_;
  bool holding_ = false;
  std::vector<std::pair<vm::RecordingTarget, bool>> calls_;
  std::vector<bool> forVideo_;
};

class VideoOutputFake : public vm::RecorderVideoOutput {
 public:
  bool writes = false;    // what start() answers
  // Runs on the recorder's thread as the recording pauses or resumes: a test can stall it there.
  std::function<void(bool paused)> onAudioPaused;
  bool finishes = true;  // what stop() answers
  bool ready = true;     // what readyForFrame() answers
  std::optional<double> playable;  // what playableSeconds() answers

  bool start(const vm::VideoWriterSettings& settings) override {
    std::lock_guard lock(mutex_);
    starts.push_back(settings);
    running = writes;
    return writes;
  }
  void appendFrame(const QImage& frame, const vm::CameraCompositing&, int64_t capturedAtUs) override {
    std::lock_guard lock(mutex_);
    frames.push_back(frame.size());
    captureTimes.push_back(capturedAtUs);
  }
  bool readyForFrame() override {
    std::lock_guard lock(mutex_);
    return ready;
  }
  void setAudioPaused(bool paused) override {
    {
      std::lock_guard lock(mutex_);
      audioPaused.push_back(paused);
    }
    if (onAudioPaused) onAudioPaused(paused);
  }
  std::optional<double> playableSeconds() override {
    std::lock_guard lock(mutex_);
    return playable;
  }
  bool stop() override {
    std::lock_guard lock(mutex_);
    running = false;
    stops += 1;
    return finishes;
  }

  std::mutex mutex_;
  std::vector<vm::VideoWriterSettings> starts;
  std::vector<QSize> frames;
  std::vector<int64_t> captureTimes;
  std::vector<bool> audioPaused;
  bool running = false;
  int stops = 0;
};

class RecorderTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWindowId = 11;

  void SetUp() override {
    desktop_ = vm::FakeDesktop::install();
    clock_ = vm::FakeClock::install();
    desktop_->addDisplay(1, QRectF(0, 0, 1920, 1080), 1.0);
    desktop_->addApplicationWindow(100, "Firefox", kWindowId, "Docs", QRectF(100, 50, kFrameWidth, kFrameHeight));
    // Unless a test asks for video, recordings have none (the preference defaults to on).
    vm::StorageManager::shared().setSaveRawVideo(false);
    recorder_ = std::make_unique<vm::ScreenRecorder>(vm::StorageManager::shared(), frames_, writer_,
                                                     vm::ScreenRecorder::Ticks::manual);
  }

  // Advances the clock by a second, then runs one tick showing `image`.
  void tickWith(const QImage& image, qint64 ms = 1000) {
    clock_->advanceMs(ms);
    frames_->push(image);
    recorder_->tickNow();
  }

  static QStringList files(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  static QString sessionsDir() { return vm::StorageManager::shared().sessionsDir(); }
  static QString read(const QString& path) { return QString::fromUtf8(glimmerpad_test::readFile(path)); }

  std::shared_ptr<vm::FakeDesktop> desktop_;
  std::shared_ptr<vm::FakeClock> clock_;
  std::shared_ptr<ScriptedFrameSource> frames_ = std::make_shared<ScriptedFrameSource>();
  std::shared_ptr<VideoOutputFake> writer_ = std::make_shared<VideoOutputFake>();
  std::unique_ptr<vm::ScreenRecorder> recorder_;
};

}  // namespace recording_test
