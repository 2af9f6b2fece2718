#include "core/LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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

namespace {

// Says once on standard error why the log is not written.
void refuse(const QByteArray& path, const char* why) {
  const QByteArray line = "glimmerpad: not writing the log to " + path + ": " + why + "\n";
  (void)!::write(STDERR_FILENO, line.constData(), size_t(line.size()));
}

}  // namespace

bool LogFile::openFile() {
  // The folder is the user's own: in one that another user owns, the file could be replaced
  // between two lines. One of ours that others may write to is made private.
  const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path_)).absolutePath());
  struct stat dir {};
  if (::stat(folder.constData(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return false;
  if (dir.st_uid != ::getuid()) {
    refuse(path_, "its folder belongs to another user");
    return false;
  }
  if ((dir.st_mode & 022) != 0) (void)::chmod(folder.constData(), (dir.st_mode & 07777) & ~mode_t(022));
  fd_ = ::open(path_.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    if (st.st_uid != ::getuid() && S_ISREG(st.st_mode)) refuse(path_, "the file belongs to another user");
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // A file from before, readable by others: made private.
  if ((st.st_mode & 077) != 0) (void)::fchmod(fd_, 0600);
  size_ = st.st_size;
  return true;
}

void LogFile::followRotation() {
  struct stat open {}, named {};
  if (::fstat(fd_, &open) != 0) return;
  if (::lstat(path_.constData(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino) {
    size_ = open.st_size;  // with what the other processes appended
    return;
  }
  ::close(fd_);
  fd_ = -1;
  openFile();
}

void LogFile::rotate() {
  // One process rotates at a time: the others wait for the lock on the same file, then find the
  // name taken by a new one and follow it.
  (void)::flock(fd_, LOCK_EX);
  struct stat open {}, named {};
  const bool stillNamed = ::fstat(fd_, &open) == 0 && ::lstat(path_.constData(), &named) == 0 &&
                          named.st_dev == open.st_dev && named.st_ino == open.st_ino;
  if (stillNamed) (void)::rename(path_.constData(), (path_ + ".1").constData());
  ::close(fd_);
  fd_ = -1;
  openFile();
}

void LogFile::write(const QString& line) {
  if (fd_ < 0) return;
  QByteArray bytes = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + ' ' + line.toUtf8() + '\n';
  // A line longer than the whole file may be is cut to fit.
  if (int64_t(bytes.size()) > maxBytes_) bytes = bytes.left(qsizetype(maxBytes_ - 1)) + '\n';
  followRotation();
  if (fd_ >= 0 && size_ + int64_t(bytes.size()) > maxBytes_) rotate();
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
