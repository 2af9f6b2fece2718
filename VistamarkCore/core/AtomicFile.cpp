#include "core/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

bool writeFileAtomically(const QString& path, const QByteArray& data, unsigned mode) {
  QFileInfo info(path);
  QByteArray dir = QFile::encodeName(info.absolutePath());
  QByteArray tmpl = dir + "/." + QFile::encodeName(info.fileName()) + ".tmp-XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode) == 0;
  const char* p = data.constData();
  qsizetype left = data.size();
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= n;
  }
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
  if (!ok) ::unlink(tmpl.constData());
  return ok;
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
