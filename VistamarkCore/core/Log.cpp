#include "core/Log.h"

#include "core/LogFile.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace vm {
namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
std::function<void(const QString&)>& sink() {
  static std::function<void(const QString&)> s;
  return s;
}
LogFile& file() {
  static LogFile f;
  return f;
}
}  // namespace

void Log::line(const QString& text) {
  QByteArray bytes = text.toUtf8();
  bytes.append('\n');
  std::lock_guard lock(sinkMutex());
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
  file().write(text);
  if (sink()) sink()(text);
}

bool Log::writeToFile(const QString& path) {
  std::lock_guard lock(sinkMutex());
  return file().open(path);
}

void Log::setSink(std::function<void(const QString&)> s) {
  std::lock_guard lock(sinkMutex());
  sink() = std::move(s);
}

struct LogCapture::State {
  std::mutex mutex;
  QStringList lines;
};

LogCapture::LogCapture() : state_(new State) {
  State* s = state_;
  Log::setSink([s](const QString& l) {
    std::lock_guard lock(s->mutex);
    s->lines.append(l);
  });
}

LogCapture::~LogCapture() {
  Log::setSink(nullptr);
  delete state_;
}

QStringList LogCapture::lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

}  // namespace vm
