/*
 * Keeps settings as one JSON object in a file and hands out single values by key. Typed getters go
 * through value() to readAll(), which answers from a cached copy as long as the file's stamp
 * matches. Setters go through modify(), which ignores that cache: it takes the lock, reads the
 * file afresh, applies the change and writes the whole object back. Both paths share readFile(),
 * whose three-way state decides whether a write may start from nothing or must first move the
 * existing file aside.
 */
#include "core/Preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/JsonReading.h"
#include "core/Log.h"

namespace vm {
namespace {

// Used both to name a copy and to find old copies for pruning, so changing it strands copies
// already on disk.
constexpr char kUnreadablePrefix[] = ".unreadable-";

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

}  // namespace

Preferences& Preferences::shared() {
  static Preferences instance;
  return instance;
}

// Worked out anew on each call. An empty or relative XDG_CONFIG_HOME counts as unset, so the store
// never depends on the working directory.
QString Preferences::filePath() const {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + "/.config";
  return config + "/glimmerpad/preferences.json";
}

// An array or a bare scalar is refused even when it is valid JSON, because the callers look up and
// assign by string key. Exceptions from the parser end here as an empty result.
std::optional<nlohmann::json> Preferences::parse(std::string_view bytes) {
  try {
    nlohmann::json values = parseLimitedJson(bytes);
    if (values.is_object()) return values;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

Preferences::Contents Preferences::readFile(const QString& path) {
  Contents contents;
  struct stat st;
  if (::stat(nativePath(path).constData(), &st) != 0) {
    // Only a path that does not exist counts as missing. Any other failure, such as denied access,
    // must stay distinct, or modify() would write a fresh store over settings it merely could not
    // see.
    if (errno != ENOENT && errno != ENOTDIR) contents.state = FileState::unreadable;
    return contents;
  }
  // From here on every early return reports unreadable; only a complete read and a successful
  // parse change that.
  contents.state = FileState::unreadable;
  // A FIFO or a device would block or never end: only a regular file of sane size is opened,
  // and without blocking, in case it was swapped for something else meanwhile.
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) return contents;
  int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return contents;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
    ::close(fd);
    return contents;
  }
  // Taken from the open descriptor before the first read, so it belongs to the file actually read.
  // It is kept even if parsing fails, which lets readAll() cache that outcome too instead of
  // parsing the same bad bytes again.
  contents.stamp = FileStamp{uint64_t(st.st_dev),    uint64_t(st.st_ino),  int64_t(st.st_size),
                             st.st_mtim.tv_sec,      st.st_mtim.tv_nsec,   st.st_ctim.tv_sec,
                             st.st_ctim.tv_nsec};
  std::string bytes;
  char buffer[65536];
  bool failed = false;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    bytes.append(buffer, size_t(n));
    if (int64_t(bytes.size()) > kMaxFileBytes) {
      failed = true;  // grew while being read
      break;
    }
  }
  ::close(fd);
  if (failed) return contents;
  std::optional<nlohmann::json> values = parse(bytes);
  if (!values) return contents;
  contents.state = FileState::readable;
  contents.values = std::move(*values);
  return contents;
}

// Returns a copy, so callers can use it without holding the mutex. With no regular file at the
// path there is no stamp to match, and readFile() runs every time.
nlohmann::json Preferences::readAll() const {
  const QString path = filePath();
  struct stat st;
  std::optional<FileStamp> current;
  if (::stat(nativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
    current = FileStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                        st.st_mtim.tv_sec,   st.st_mtim.tv_nsec,  st.st_ctim.tv_sec,
                        st.st_ctim.tv_nsec};
  }
  std::lock_guard lock(cacheMutex_);
  // The same version of the same file as last time: its values are already known.
  if (current && cached_.stamp == current && cachedPath_ == path) return cached_.values;
  cached_ = readFile(path);
  cachedPath_ = path;
  return cached_.values;
}

bool Preferences::moveAside(const QString& path) {
  const QFileInfo info(path);
  const QString stem = info.fileName() + QLatin1String(kUnreadablePrefix);
  const QString time =
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss.zzz"));
  QString aside;
  bool moved = false;
  // A name already taken leads to another try with "-1" up to "-9" appended; any other error would
  // only repeat, so it ends the loop.
  for (int attempt = 0; attempt < 10 && !moved; ++attempt) {
    aside = info.absolutePath() + QLatin1Char('/') + stem + time;
    if (attempt > 0) aside += QLatin1Char('-') + QString::number(attempt);
    // Never over an earlier copy.
    moved = ::renameat2(AT_FDCWD, nativePath(path).constData(), AT_FDCWD,
                        nativePath(aside).constData(), RENAME_NOREPLACE) == 0;
    if (!moved && errno != EEXIST) break;
  }
  if (!moved) {
    Log::line(QStringLiteral("glimmerpad: %1 could not be read and could not be moved aside; "
                             "it is left unchanged")
                  .arg(path));
    return false;
  }
  Log::line(QStringLiteral("glimmerpad: %1 could not be read; kept as %2, settings start from "
                           "their defaults")
                .arg(path, aside));

  // Keep the newest few copies; names sort by time. Only files of this name are touched, and a
  // link goes without what it points to.
  QStringList copies = QDir(info.absolutePath())
                           .entryList({stem + QLatin1Char('*')},
                                      QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
  // With five copies and a limit of three, i takes 0 and 1 and the two oldest go; with three or
  // fewer the loop does not run.
  for (qsizetype i = 0; i + kKeptUnreadableCopies < copies.size(); ++i) {
    ::unlink(nativePath(info.absolutePath() + QLatin1Char('/') + copies[i]).constData());
  }
  return true;
}

// Runs `change` on the current values and saves the result; false means the unreadable file could
// not be moved or the write failed. The cache is left alone, since the next readAll() notices the
// new stamp.
template <typename Change>
bool Preferences::modify(Change change) {
  QString path = filePath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Serialise writers across processes: a lock file beside the store.
  QByteArray lockPath = nativePath(path + ".lock");
  // The lock needs its own file because moveAside() renames the store, and a lock held on the
  // store would go with it. Each call opens its own descriptor, so flock also keeps threads of one
  // process apart.
  int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
  if (lockFd >= 0) ::flock(lockFd, LOCK_EX);
  // Under the lock, the file as it is now (another process may just have written it).
  Contents contents = readFile(path);
  bool ok = contents.state != FileState::unreadable || moveAside(path);
  if (ok) {
    change(contents.values);
    // Invalid UTF-8 in a string becomes the replacement character; the default handler would throw
    // here, with the lock still held.
    std::string text = contents.values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text.push_back('\n');
    ok = writeFileAtomically(path, QByteArray::fromStdString(text), 0600);
  }
  if (lockFd >= 0) {
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
  }
  return ok;
}
// A stored JSON null is returned as a value, so contains() is true for it.
std::optional<nlohmann::json> Preferences::value(const std::string& key) const {
  nlohmann::json all = readAll();
  auto it = all.find(key);
  if (it == all.end()) return std::nullopt;
  return *it;
}

bool Preferences::setValue(const std::string& key, const nlohmann::json& v) {
  return modify([&](nlohmann::json& all) { all[key] = v; });
}

// Removing an absent key still rewrites the file and succeeds if the write does.
bool Preferences::remove(const std::string& key) {
  return modify([&](nlohmann::json& all) { all.erase(key); });
}

std::optional<bool> Preferences::boolValue(const std::string& key) const {
  auto v = value(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<int64_t> Preferences::intValue(const std::string& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) {
    // The parser stores non-negative integers as unsigned, so 9223372036854775808 is possible; it
    // reads as 9223372036854775807 rather than wrapping to a negative number.
    if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)) return INT64_MAX;
    return v->get<int64_t>();
  }
  return std::nullopt;
}

std::optional<QString> Preferences::stringValue(const std::string& key) const {
  auto v = value(key);
  if (!v || !v->is_string()) return std::nullopt;
  return QString::fromStdString(v->get<std::string>());
}

std::optional<QStringList> Preferences::stringListValue(const std::string& key) const {
  auto v = value(key);
  if (!v || !v->is_array()) return std::nullopt;
  QStringList out;
  for (const auto& item : *v) {
    // One item of another type makes the whole list absent, not shorter. An empty array is still a
    // present, empty list.
    if (!item.is_string()) return std::nullopt;
    out.append(QString::fromStdString(item.get<std::string>()));
  }
  return out;
}

bool Preferences::setStringList(const std::string& key, const QStringList& list) {
  // Starts as an explicit array: a default json is null, and an empty list would then be stored as
  // null and read back as absent.
  nlohmann::json arr = nlohmann::json::array();
  for (const auto& s : list) arr.push_back(s.toStdString());
  return setValue(key, arr);
}

}  // namespace vm
