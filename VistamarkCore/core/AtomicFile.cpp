/*
 * Replaces files whole by writing a temporary sibling and renaming it over the target. The first
 * failing step sets the reported error, later steps are skipped, and the temporary file is
 * removed.
 */
#include "core/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

bool writeAllTo(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the caller to report.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& data, unsigned mode, QString* error) {
  auto fail = [error](int code) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
  };
  QFileInfo info(path);
  QByteArray dir = QFile::encodeName(info.absolutePath());
  // It must be in the target's folder, since rename cannot cross file systems.
  QByteArray tmpl = dir + "/." + QFile::encodeName(info.fileName()) + ".tmp-XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno);
  int failure = 0;
  bool ok = fchmod(fd, mode) == 0;
  if (!ok) failure = errno;
  if (ok && !writeAllTo(fd, data)) {
    failure = errno;
    ok = false;
  }
  // Flushed before the rename, so that a crash cannot leave the new name on unwritten data.
  if (ok && ::fsync(fd) != 0) {
    failure = errno;
    ok = false;
  }
  // Closes even after a failure, but keeps the earlier error.
  if (::close(fd) != 0 && ok) {
    failure = errno;
    ok = false;
  }
  if (ok && ::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
    failure = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(tmpl.constData());
    return fail(failure);
  }
  return true;
}

bool ensurePrivateDirectory(const QString& path, unsigned mode) {
  QFileInfo info(path);
  if (!info.exists()) {
    QDir().mkpath(info.absolutePath());
    ::mkdir(QFile::encodeName(path).constData(), mode);
  }
  return QFileInfo(path).isDir();
}

}  // namespace vm
