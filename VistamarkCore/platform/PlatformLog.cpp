/*
 * Passes each diagnostic line to the installed sink or else to standard error, with one mutex
 * guarding the sink across threads.
 */
#include "platform/PlatformLog.h"

#include <cstdio>
#include <mutex>

namespace vm {
namespace {
std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(const QString&)>& sink() {
  static std::function<void(const QString&)> instance;
  return instance;
}
}  // namespace

void PlatformLog::line(const QString& line) {
  std::function<void(const QString&)> target;
  {
    std::lock_guard<std::mutex> lock(sinkMutex());
    // Copied so that the call happens outside the lock: a sink may then call line() or setSink()
    // itself without deadlock.
    target = sink();
  }
  if (target) {
    target(line);
    return;
  }
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

void PlatformLog::setSink(std::function<void(const QString&)> newSink) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  sink() = std::move(newSink);
}

}  // namespace vm
