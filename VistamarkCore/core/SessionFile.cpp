#include "core/SessionFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/StorageManager.h"

namespace vm {
namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The folder itself, never through a link in its last component.
int openFolder(const QString& dir) {
  return ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QString megabytes(int64_t bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + " MB"; }

QByteArray tempNameFor(const QByteArray& name) {
  return "." + name + ".tmp-" + QByteArray::number(::getpid()) + "-" +
         QByteArray::number(QRandomGenerator::global()->generate(), 16);
}

// Creates a fresh temporary file next to `name` in the open folder; -1 when none could be made.
int createTemp(int dirFd, const QByteArray& name, unsigned mode, QByteArray& tempName) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    tempName = tempNameFor(name);
    const int fd = ::openat(dirFd, tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      // The mode as asked, whatever the umask.
      if (::fchmod(fd, mode) != 0) {
        ::close(fd);
        ::unlinkat(dirFd, tempName.constData(), 0);
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

int64_t SessionFile::maxBytes(Kind kind) {
  switch (kind) {
    case Kind::manifest: return kManifestMaxBytes;
    case Kind::record: return kRecordMaxBytes;
    case Kind::text: return kTextMaxBytes;
    case Kind::picture: return kPictureMaxBytes;
  }
  return 0;
}

namespace {

// Reads the opened file into `result`, which holds its cap: only a regular file, to the cap and
// one byte beyond (a file that grows meanwhile is still bounded).
void readOpened(int fd, SessionFile::Read& result) {
  using Failure = SessionFile::Failure;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.failure = Failure::unreadable;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    result.failure = Failure::notRegular;
    return;
  }
  result.size = int64_t(st.st_size);
  if (result.size > result.limit) {
    result.failure = Failure::tooLarge;
    return;
  }
  QByteArray bytes;
  bytes.resize(qsizetype(result.size) + 1);
  qsizetype filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      if (filled > result.limit) {
        result.size = filled;
        result.failure = Failure::tooLarge;
        return;
      }
      bytes.resize(std::min<qsizetype>(bytes.size() * 2 + 4096, qsizetype(result.limit) + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.failure = Failure::unreadable;
      return;
    }
    if (n == 0) break;
    filled += n;
  }
  if (filled > result.limit) {
    result.size = filled;
    result.failure = Failure::tooLarge;
    return;
  }
  bytes.truncate(filled);
  result.size = filled;
  result.bytes = std::move(bytes);
  result.failure = Failure::none;
}

// After a failed open: ELOOP is a link at the name.
SessionFile::Failure openFailure(int error) {
  return error == ENOENT ? SessionFile::Failure::missing
         : error == ELOOP ? SessionFile::Failure::notRegular
                          : SessionFile::Failure::unreadable;
}

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

}  // namespace

SessionFile::Read SessionFile::read(const QString& dir, const QString& name, Kind kind) {
  Read result;
  result.limit = maxBytes(kind);
  if (!StorageManager::isValidSessionId(name)) {
    result.failure = Failure::notRegular;
    return result;
  }
  Fd folder(openFolder(dir));
  if (!folder.valid()) return result;  // missing
  Fd file(::openat(folder.get(), QFile::encodeName(name).constData(), kReadFlags));
  if (!file.valid()) {
    result.failure = openFailure(errno);
    return result;
  }
  readOpened(file.get(), result);
  return result;
}

SessionFile::Read SessionFile::readPath(const QString& path, int64_t maxBytes) {
  Read result;
  result.limit = maxBytes;
  Fd file(::open(QFile::encodeName(path).constData(), kReadFlags));
  if (!file.valid()) {
    result.failure = openFailure(errno);
    return result;
  }
  readOpened(file.get(), result);
  return result;
}

std::optional<QString> SessionFile::readText(const QString& dir, const QString& name, Kind kind) {
  Read file = read(dir, name, kind);
  if (!file) return std::nullopt;
  return QString::fromUtf8(file.bytes);
}

std::optional<QSize> SessionFile::claimedImageSize(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  return size;
}

std::optional<QImage> SessionFile::decodeImage(const QByteArray& bytes) {
  // The header is read first: a picture claiming more than a capture can hold is not decoded.
  const std::optional<QSize> size = claimedImageSize(bytes);
  if (!size || size->width() > kPictureMaxSide || size->height() > kPictureMaxSide) return std::nullopt;
  QImage image;
  if (!image.loadFromData(bytes) || image.isNull()) return std::nullopt;
  return image;
}

std::optional<QImage> SessionFile::readImage(const QString& dir, const QString& name) {
  Read file = read(dir, name, Kind::picture);
  if (!file) return std::nullopt;
  return decodeImage(file.bytes);
}

QString SessionFile::failureText(const Read& read, const QString& name) {
  switch (read.failure) {
    case Failure::none: return QString();
    case Failure::missing: return name + QStringLiteral(" was not found");
    case Failure::notRegular: return name + QStringLiteral(" is not a regular file in the session folder");
    case Failure::tooLarge:
      return name + QStringLiteral(" is too large (") + megabytes(read.size) + QStringLiteral("; the limit is ") +
             megabytes(read.limit) + QStringLiteral(")");
    case Failure::unreadable: return name + QStringLiteral(" could not be read");
  }
  return QString();
}

bool SessionFile::write(const QString& dir, const QString& name, const QByteArray& data, unsigned mode,
                        QString* error) {
  SessionFileWriter writer;
  errno = 0;
  if (writer.open(dir, name, mode) && writer.write(data) && writer.commit()) return true;
  if (error) *error = errno ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("cannot be written there");
  return false;
}

std::optional<QString> SessionFile::latestSessionDir(const QString& sessionsDir) {
  const QString sessions = QDir::cleanPath(sessionsDir);
  QByteArray target(4096, '\0');
  const ssize_t length = ::readlink(QFile::encodeName(sessions + QStringLiteral("/latest")).constData(),
                                    target.data(), size_t(target.size()));
  if (length <= 0 || length >= target.size()) return std::nullopt;
  target.truncate(length);
  QString path = QFile::decodeName(target);
  if (QDir::isRelativePath(path)) path = sessions + QLatin1Char('/') + path;
  const QFileInfo pointed(QDir::cleanPath(path));
  const QString name = pointed.fileName();
  if (!StorageManager::isSessionFolderName(name)) return std::nullopt;
  // Directly inside the sessions folder, as written or through the same real folder.
  const QString parent = QDir::cleanPath(pointed.path());
  if (parent != sessions) {
    const QString realParent = QFileInfo(parent).canonicalFilePath();
    if (realParent.isEmpty() || realParent != QFileInfo(sessions).canonicalFilePath()) return std::nullopt;
  }
  // The sessions folder itself may be a link to another disk: it is the data folder's own layout.
  Fd folder(::open(QFile::encodeName(sessions).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return std::nullopt;
  // A folder deleted since still names the session (its files are then simply not found); an
  // entry there that is not a real folder (a link leading elsewhere, a file) names none.
  struct stat st {};
  if (::fstatat(folder.get(), QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return std::nullopt;
  } else if (!S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  return sessions + QLatin1Char('/') + name;
}

// --- SessionFileWriter ---

SessionFileWriter::~SessionFileWriter() { cancel(); }

bool SessionFileWriter::open(const QString& dir, const QString& name, unsigned mode) {
  cancel();
  failed_ = false;
  if (!StorageManager::isValidSessionId(name)) return false;
  dirFd_ = openFolder(dir);
  if (dirFd_ < 0) return false;
  name_ = QFile::encodeName(name);
  fd_ = createTemp(dirFd_, name_, mode, tempName_);
  if (fd_ < 0) {
    cancel();
    return false;
  }
  return true;
}

bool SessionFileWriter::write(const QByteArray& bytes) {
  if (fd_ < 0 || failed_) return false;
  if (!writeAllTo(fd_, bytes)) failed_ = true;
  return !failed_;
}

bool SessionFileWriter::commit() {
  if (fd_ < 0 || failed_) {
    cancel();
    return false;
  }
  bool ok = ::fsync(fd_) == 0;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  // rename replaces whatever is at the name, a link included, and never writes through it.
  if (ok) ok = ::renameat(dirFd_, tempName_.constData(), dirFd_, name_.constData()) == 0;
  if (ok) tempName_.clear();
  cancel();
  return ok;
}

void SessionFileWriter::cancel() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (dirFd_ >= 0) {
    if (!tempName_.isEmpty()) ::unlinkat(dirFd_, tempName_.constData(), 0);
    ::close(dirFd_);
  }
  dirFd_ = -1;
  tempName_.clear();
}

}  // namespace vm
