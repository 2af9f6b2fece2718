#include "core/LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {
namespace {

// Makes `folder` and any missing folder above it, each new one private to the user.
void makeFolders(const QString& folder) {
  if (QFileInfo(folder).isDir()) return;
  const QString parent = QFileInfo(folder).absolutePath();
  if (parent != folder) makeFolders(parent);
  ::mkdir(QFile::encodeName(folder).constData(), 0700);
}

}  // namespace

QString LogFile::defaultPath() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // The base directory specification ignores a relative path.
  if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/glimmerpad/glimmerpad.log");
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LogFile::open(const QString& path, int64_t maxBytes) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_ = QFile::encodeName(path);
  maxBytes_ = maxBytes;
  makeFolders(QFileInfo(path).absolutePath());
  return openFile();
}

bool LogFile::openFile() {
  fd_ = ::open(path_.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // A file from before, readable by others: made private.
  if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0) (void)::fchmod(fd_, 0600);
  size_ = st.st_size;
  return true;
}

void LogFile::rotate() {
  ::close(fd_);
  fd_ = -1;
  (void)::rename(path_.constData(), (path_ + ".1").constData());
  openFile();
}

void LogFile::write(const QString& line) {
  if (fd_ < 0) return;
  QByteArray bytes = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + ' ' + line.toUtf8() + '\n';
  // A line longer than the whole file may be is cut to fit.
  if (int64_t(bytes.size()) > maxBytes_) bytes = bytes.left(qsizetype(maxBytes_ - 1)) + '\n';
  if (size_ + int64_t(bytes.size()) > maxBytes_) rotate();
  if (fd_ < 0) return;
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  size_ += done;
}

}  // namespace vm
