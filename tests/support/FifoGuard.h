#pragma once
// FIFOs planted where a session file belongs. A reader that waits on one would hang the test, so
// the work runs on a thread of its own; when it has not ended within the bound, the FIFO is
// opened for writing (which releases a reader stuck opening it) and the wait counts as a failure.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace glimmerpad_test {

inline bool makeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

// True when `work` ended by itself, without anyone writing to any of `fifos`.
inline bool endsWithoutWaitingOn(const QStringList& fifos, const std::function<void()>& work,
                                 std::chrono::seconds bound = std::chrono::seconds(10)) {
  std::future<void> running = std::async(std::launch::async, work);
  if (running.wait_for(bound) == std::future_status::ready) {
    running.get();
    return true;
  }
  // Opening for writing releases a reader blocked in open; closing at once gives it end of file.
  for (int attempt = 0; attempt < 100 && running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready;
       ++attempt) {
    for (const QString& fifo : fifos) {
      const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  running.wait();
  return false;
}

inline bool endsWithoutWaitingOn(const QString& fifo, const std::function<void()>& work,
                                 std::chrono::seconds bound = std::chrono::seconds(10)) {
  return endsWithoutWaitingOn(QStringList{fifo}, work, bound);
}

}  // namespace glimmerpad_test
