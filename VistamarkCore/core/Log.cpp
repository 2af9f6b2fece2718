/*
 * Sends log lines to the log file, an optional sink and, through line(), standard error;
 * LogCapture collects them by installing itself as that sink. One mutex guards the file and the
 * sink, so lines from several threads reach both in the same order. The sink runs while that mutex
 * is held, so it must not call line() or fileLine() itself: the thread would lock a mutex it
 * already holds.
 */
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
// A line of any origin stays a line a person can read in the log.
QString bounded(const QString& text) {
  if (text.size() <= Log::kMaxLineChars) return text;
  return text.left(Log::kMaxLineChars) +
         QStringLiteral("… (%1 more characters left out)").arg(text.size() - Log::kMaxLineChars);
}

}  // namespace

void Log::line(const QString& original) {
  const QString text = bounded(original);
  QByteArray bytes = text.toUtf8();
  bytes.append('\n');
  std::lock_guard lock(sinkMutex());
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
  file().write(text);
  if (sink()) sink()(text);
}

void Log::fileLine(const QString& original) {
  const QString text = bounded(original);
  std::lock_guard lock(sinkMutex());
  file().write(text);
  if (sink()) sink()(text);
}

QString Log::excerpt(const QString& text) {
  QString line = text;
  for (QChar& c : line) {
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029)) c = QLatin1Char(' ');
  }
  // The ellipsis takes one of the kExcerptChars places, so a shortened line stays within the
  // limit.
  if (line.size() <= kExcerptChars) return line;
  // Not between the two halves of a surrogate pair.
  qsizetype cut = kExcerptChars - 1;
  if (line.at(cut - 1).isHighSurrogate()) --cut;
  return line.left(cut) + QChar(0x2026);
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
  // lines() does not take the log's mutex, so the list needs one of its own against threads that
  // are logging.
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
  // setSink waits for the log's mutex, so no call of the old sink is still running when the state
  // is deleted.
  Log::setSink(nullptr);
  delete state_;
}

QStringList LogCapture::lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

}  // namespace vm
