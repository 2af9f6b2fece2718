/*
 * Moves a file or folder into the home Trash by claiming a name with an entry in info/ and then
 * renaming the item into files/. The order matters: the entry is on disk before the item moves,
 * and a failed rename takes the entry away again, then either tries the next name or reports the
 * error. Failures come back as text in the outcome.
 */
#include "core/HomeTrash.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AtomicFile.h"

namespace vm {
namespace {

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Makes `path` a folder with mode 0700 when it is missing, with any missing parents (also 0700,
// as the desktop's data folders are). An existing folder keeps its mode.
bool makeFolder(const QString& path, QString* error) {
  struct stat st {};
  const QByteArray native = QFile::encodeName(path);
  // stat() follows links, so a link to a folder is accepted as a folder.
  if (::stat(native.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = path + QStringLiteral(" is not a folder");
    return false;
  }
  // The recursion climbs to the nearest existing ancestor; comparing with `path` stops it at the
  // root, which is its own parent.
  const QString parent = QFileInfo(path).path();
  if (parent != path && !makeFolder(parent, error)) return false;
  // Another process may have made the folder since the check above, so EEXIST counts as success.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    *error = QStringLiteral("cannot make ") + path + QStringLiteral(": ") + errorText(errno);
    return false;
  }
  return true;
}

}  // namespace

std::optional<QString> HomeTrash::location() {
  const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored and HOME is used instead. Cleaning drops a trailing slash:
  // "/data/" gives "/data/Trash".
  if (!dataHome.isEmpty() && QDir::isAbsolutePath(dataHome)) return QDir::cleanPath(dataHome) + QStringLiteral("/Trash");
  const QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty() || !QDir::isAbsolutePath(home)) return std::nullopt;
  return QDir::cleanPath(home) + QStringLiteral("/.local/share/Trash");
}

// Works on the bytes of the file name, not on its characters: "/a b" becomes "/a%20b", and a
// character of two bytes becomes two escapes.
QByteArray HomeTrash::encodePath(const QString& absolutePath) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray result;
  for (const char byte : QFile::encodeName(absolutePath)) {
    const auto c = static_cast<unsigned char>(byte);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            std::strchr("-_.!~*'()/", c) != nullptr;
    // strchr() also finds the terminating zero of its list, so a zero byte has to be excluded
    // separately.
    if (unreserved && c != 0) {
      result.append(char(c));
    } else {
      result.append('%');
      result.append(hex[c >> 4]);
      result.append(hex[c & 15]);
    }
  }
  return result;
}

QString HomeTrash::decodePath(const QByteArray& value) { return QFile::decodeName(QByteArray::fromPercentEncoding(value)); }

HomeTrash::Outcome HomeTrash::moveToTrash(const QString& path, const QDateTime& deletedAt) {
  Outcome outcome;
  const auto trash = location();
  if (!trash) {
    outcome.error = QStringLiteral("no home folder to keep a Trash in");
    return outcome;
  }
  const QString files = *trash + QStringLiteral("/files");
  const QString info = *trash + QStringLiteral("/info");
  if (!makeFolder(*trash, &outcome.error) || !makeFolder(files, &outcome.error) || !makeFolder(info, &outcome.error))
    return outcome;

  // Cleaning removes a trailing slash; with it, fileName() below would be empty. Links are not
  // resolved, so a link keeps its own path.
  const QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QByteArray nativeSource = QFile::encodeName(source);
  struct stat sourceStat {}, filesStat {};
  // lstat() looks at a link itself, which is what the rename moves, while stat() below follows a
  // link to where the files folder really lies.
  if (::lstat(nativeSource.constData(), &sourceStat) != 0) {
    outcome.error = errorText(errno);
    return outcome;
  }
  if (::stat(QFile::encodeName(files).constData(), &filesStat) != 0) {
    outcome.error = errorText(errno);
    return outcome;
  }
  // A move to another file system would be a copy: refused.
  if (sourceStat.st_dev != filesStat.st_dev) {
    outcome.error = QStringLiteral("the Trash ") + *trash + QStringLiteral(" is on another file system");
    return outcome;
  }

  // A line break in the path is escaped as %0A, so it cannot start another line in the entry.
  const QByteArray entry = QByteArrayLiteral("[Trash Info]\nPath=") + encodePath(source) +
                           QByteArrayLiteral("\nDeletionDate=") +
                           deletedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
  const QString base = QFileInfo(source).fileName();
  // The names tried for "notes" are "notes", "notes.2", "notes.3" and so on up to "notes.999".
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const QString name = attempt == 1 ? base : base + QStringLiteral(".") + QString::number(attempt);
    const QByteArray infoPath = QFile::encodeName(info + QStringLiteral("/") + name + QStringLiteral(".trashinfo"));
    const QByteArray target = QFile::encodeName(files + QStringLiteral("/") + name);
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0) continue;  // a leftover without its entry
    const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      outcome.error = QStringLiteral("cannot write the Trash entry: ") + errorText(errno);
      return outcome;
    }
    // The entry must be on disk before the item moves, as it alone records where the item came
    // from. An error from close() counts as a failed write too.
    bool written = writeAllTo(fd, entry) && ::fsync(fd) == 0;
    if (::close(fd) != 0) written = false;
    if (!written) {
      ::unlink(infoPath.constData());
      outcome.error = QStringLiteral("cannot write the Trash entry");
      return outcome;
    }
    // Never over something that appeared under that name meanwhile.
    if (::renameat2(AT_FDCWD, nativeSource.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
      // Saved first, because unlink() may change errno. The entry is removed even when another
      // name is tried, since the next attempt writes its own.
      const int error = errno;
      ::unlink(infoPath.constData());
      if (error == EEXIST) continue;
      outcome.error = errorText(error);
      return outcome;
    }
    outcome.moved = true;
    outcome.trashedName = name;
    return outcome;
  }
  outcome.error = QStringLiteral("no free name in the Trash");
  return outcome;
}

}  // namespace vm
