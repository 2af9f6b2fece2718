// The recorder's own thread: the queue of operations and the capture loop's schedule.
#include "recording/ScreenRecorder.h"

#include <stdexcept>

#include "core/VistamarkError.h"
#include "platform/AllocatorPolicy.h"
#include "platform/PlatformError.h"
#include "platform/WorkerPool.h"

namespace vm {

QString ScreenRecorder::runOnRecorderThread(std::function<QString()> operation) {
  // The outcome travels back as values, not as an exception_ptr: each thread then owns the
  // error object it throws.
  struct Call {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QString result;
    std::optional<VistamarkError> vistamarkError;
    std::optional<PlatformError> platformError;
    std::optional<std::string> otherError;
  };
  auto call = std::make_shared<Call>();
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back([call, operation = std::move(operation)] {
      QString result;
      std::optional<VistamarkError> vistamarkError;
      std::optional<PlatformError> platformError;
      std::optional<std::string> otherError;
      try {
        result = operation();
      } catch (const VistamarkError& error) {
        vistamarkError = error;
      } catch (const PlatformError& error) {
        platformError = error;
      } catch (const std::exception& error) {
        otherError = error.what();
      } catch (...) {
        otherError = "unknown error";
      }
      std::lock_guard lock(call->mutex);
      call->result = std::move(result);
      call->vistamarkError = std::move(vistamarkError);
      call->platformError = std::move(platformError);
      call->otherError = std::move(otherError);
      call->done = true;
      call->finished.notify_all();
    });
  }
  queueChanged_.notify_all();
  std::unique_lock lock(call->mutex);
  call->finished.wait(lock, [&] { return call->done; });
  if (call->vistamarkError) throw VistamarkError(*call->vistamarkError);
  if (call->platformError) throw PlatformError(*call->platformError);
  if (call->otherError) throw std::runtime_error(*call->otherError);
  return call->result;
}

void ScreenRecorder::threadMain() {
  // Thirty captures a second: each copies its pixels on this thread alone.
  const WorkerPool::SerialOnThisThread serial;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(queueMutex_);
      while (!job) {
        if (!queue_.empty()) {
          job = std::move(queue_.front());
          queue_.pop_front();
        } else if (shuttingDown_) {
          return;
        } else if (loop_.active && !loop_.paused && ticks_ == Ticks::automatic) {
          if (queueChanged_.wait_until(lock, loop_.schedule.next()) == std::cv_status::timeout &&
              queue_.empty() && !shuttingDown_) {
            job = [this] { doTick(); };
          }
        } else if (loop_.trimAt) {
          // A while after a stop, what the stop's callers freed since goes back to the system too.
          if (queueChanged_.wait_until(lock, *loop_.trimAt) == std::cv_status::timeout && queue_.empty()) {
            loop_.trimAt.reset();
            job = [] { AllocatorPolicy::releaseFreePages(); };
          }
        } else {
          queueChanged_.wait(lock);
        }
      }
    }
    job();
  }
}

void ScreenRecorder::scheduleNextTick(std::chrono::steady_clock::time_point tickBegan) {
  // Captures keep to their deadlines however long each one took: a capture, a keyframe or an
  // encoder that is slow for a moment makes the next tick come sooner, not every later one late.
  if (ticks_ == Ticks::manual) return;  // ticks come when asked for; there is no schedule
  const int64_t skippedBefore = loop_.schedule.skipped();
  loop_.schedule.advance(tickBegan);
  if (loop_.schedule.skipped() != skippedBefore) {
    constexpr int kPlacesNamed = 8;
    ++loop_.skipPlaces;
    if (loop_.skippedAt.size() < kPlacesNamed) {
      const double at = std::chrono::duration<double>(loop_.schedule.deadline() - loop_.loopStartedAt).count();
      loop_.skippedAt << QStringLiteral("T+%1s (%2)").arg(at, 0, 'f', 1).arg(loop_.schedule.skipped() - skippedBefore);
    }
    skippedTicks_ = loop_.schedule.skipped();
  }
}

QString ScreenRecorder::tickReport() const {
  if (loop_.captures.count() == 0) return {};
  QString report = QStringLiteral("glimmerpad: %1 capture tick(s), %2 skipped")
                       .arg(loop_.captures.count())
                       .arg(loop_.schedule.skipped());
  if (!loop_.skippedAt.isEmpty()) {
    report += QStringLiteral(" at ") + loop_.skippedAt.join(QStringLiteral(", "));
    if (loop_.skipPlaces > loop_.skippedAt.size()) report += QStringLiteral(", ...");
  }
  if (loop_.lateStarts.count() > 0) report += QStringLiteral("; began late by ") + loop_.lateStarts.summary();
  report += QStringLiteral("; capture ") + loop_.captures.summary();
  if (loop_.handOvers.count() > 0)
    report += QStringLiteral("; hand-over to the video ") + loop_.handOvers.summary();
  if (loop_.framesDropped > 0)
    report += QStringLiteral("; %1 frame(s) not given to the video, its encoder a second behind").arg(loop_.framesDropped);
  return report;
}

void ScreenRecorder::restartSchedule() {
  // With video the ticks are a frame apart exactly (33 1/3 ms at 30 fps): whole milliseconds
  // would give 30.3 frames a second.
  const std::chrono::nanoseconds tick =
      loop_.videoWriting ? std::chrono::nanoseconds(std::chrono::seconds(1)) / loop_.videoFps
                         : std::chrono::nanoseconds(std::chrono::milliseconds(loop_.tickMs));
  const auto now = std::chrono::steady_clock::now();
  if (loop_.loopStartedAt == std::chrono::steady_clock::time_point{}) loop_.loopStartedAt = now;
  loop_.schedule.restart(now, tick);
}

}  // namespace vm
