#include "core/StorageManager.h"

#include "core/SessionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "core/HomeTrash.h"
#include "core/AtomicFile.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "platform/Clock.h"

namespace vm {
namespace {

constexpr const char* kBaseDirectoryKey = "StorageBaseDirectory";
constexpr const char* kRetentionDaysKey = "StorageRetentionDays";
constexpr const char* kSaveRawVideoKey = "SaveRawVideo";
constexpr const char* kVideoFpsKey = "VideoFps";
constexpr const char* kShowCursorKey = "ShowCursorInRecording";
constexpr const char* kEnableCameraKey = "EnableCamera";
constexpr const char* kCameraSizeKey = "CameraSize";
constexpr const char* kCameraDiameterKey = "CameraDiameter";
constexpr const char* kCameraBorderColorKey = "CameraBorderColor";
constexpr const char* kCameraPositionKey = "CameraPosition";
constexpr const char* kCameraDeviceIdKey = "CameraDeviceId";
constexpr const char* kEnableMicKey = "EnableMic";
constexpr const char* kMicDeviceIdKey = "MicDeviceId";
constexpr const char* kHasOnboardedKey = "HasOnboarded";

constexpr int64_t kDefaultRetentionDays = 30;
constexpr int64_t kSecondsPerDay = 86400;
// Retention beyond this many days keeps everything anyway; the clamp keeps the cutoff
// arithmetic (in milliseconds) from overflowing.
constexpr int64_t kMaxRetentionDays = std::numeric_limits<int64_t>::max() / (kSecondsPerDay * 1000);

// Stands in for an id that is not one path component: hidden (so listings skip it), never
// created by this class, and inside the sessions folder, so it can lead nowhere else.
constexpr const char* kInvalidSessionName = ".invalid-session-id";

// Enough for any burst of sessions; only a folder that keeps clashing would reach it.
constexpr int kMaxSessionIdAttempts = 100000;

Preferences& prefs() { return Preferences::shared(); }

QString joinPath(const QString& dir, const QString& name) {
  if (dir.endsWith(QLatin1Char('/'))) return dir + name;
  return dir + QLatin1Char('/') + name;
}

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

bool lstatPath(const QString& path, struct stat& st) {
  return ::lstat(nativePath(path).constData(), &st) == 0;
}

int64_t modificationMs(const struct stat& st) {
  return int64_t(st.st_mtim.tv_sec) * 1000 + int64_t(st.st_mtim.tv_nsec / 1000000);
}

// Deeper folders are left in place: no session of ours nests like that.
constexpr int kMaxRemovalDepth = 64;

// Removes the folder `name` inside `parentFd` with everything in it. Every step goes through the
// descriptor of the folder above, with links never followed: a link inside is removed as a link,
// and what it points to stays. Returns whether the folder itself is gone.
bool removeTreeAt(int parentFd, const char* name, int depth) {
  int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  while (struct dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat st;
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth < kMaxRemovalDepth) removeTreeAt(fd, entry->d_name, depth + 1);
    } else {
      ::unlinkat(fd, entry->d_name, 0);
    }
  }
  ::closedir(dir);
  return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

// Removes a session folder of ours (a real folder, not a link to one); true when it is gone.
bool removeSessionFolder(const QString& path) {
  QByteArray parent = nativePath(QFileInfo(path).absolutePath());
  int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return false;
  const bool removed = removeTreeAt(parentFd, nativePath(QFileInfo(path).fileName()).constData(), 0);
  ::close(parentFd);
  return removed;
}

bool isDigits(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// "yyyyMMdd-HHmmss", the stamp both kinds of names begin with.
bool startsWithStamp(const QString& name) {
  return name.size() >= 15 && isDigits(QStringView(name).left(8)) && name[8] == u'-' &&
         isDigits(QStringView(name).mid(9, 6));
}

// What the clean-ups may delete: entries of ours, as they were made (a link is never one).
bool isOurCapture(const QString& dir, const QString& name, struct stat& st) {
  return StorageManager::isCaptureFileName(name) && lstatPath(joinPath(dir, name), st) &&
         S_ISREG(st.st_mode);
}
bool isOurSession(const QString& dir, const QString& name, struct stat& st) {
  return StorageManager::isSessionFolderName(name) && lstatPath(joinPath(dir, name), st) &&
         S_ISDIR(st.st_mode);
}

QStringList directEntries(const QString& dir, bool includeHidden) {
  QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
  if (includeHidden) filters |= QDir::Hidden;
  QStringList names = QDir(dir).entryList(filters, QDir::Name);
  if (!includeHidden) {
    // QDir::Hidden is about the dot prefix on Linux; filter again so the rule stays obvious.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) { return n.startsWith(QLatin1Char('.')); }),
                names.end());
  }
  return names;
}

// Files and links of a tree (hidden entries and their contents skipped, links not followed).
void addTreeStats(const QString& dir, int64_t& count, uint64_t& bytes) {
  for (const QString& name : directEntries(dir, /*includeHidden=*/false)) {
    QString path = joinPath(dir, name);
    struct stat st;
    if (!lstatPath(path, st)) continue;
    if (S_ISDIR(st.st_mode)) {
      addTreeStats(path, count, bytes);
      continue;
    }
    count += 1;
    bytes += uint64_t(std::max<off_t>(st.st_size, 0));
  }
}

QString formatBytes(uint64_t bytes) {
  qint64 clamped = bytes > uint64_t(std::numeric_limits<qint64>::max())
                       ? std::numeric_limits<qint64>::max()
                       : qint64(bytes);
  return QLocale::system().formattedDataSize(clamped, 1, QLocale::DataSizeSIFormat);
}

// The default root is ours and kept private; a folder the person chose keeps its mode, and one
// we have to create for them is private too.
void ensureRoot(const QString& root) {
  if (root == StorageManager::defaultBaseDir() || !QFileInfo::exists(root)) ensurePrivateDirectory(root);
}

QString sessionIdFor(const QDateTime& time) {
  return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss.zzz"));
}

}  // namespace

QString StorageManager::UsageStats::capturesFormatted() const { return formatBytes(captureBytes); }
QString StorageManager::UsageStats::sessionsFormatted() const { return formatBytes(sessionBytes); }
QString StorageManager::UsageStats::totalFormatted() const { return formatBytes(totalBytes()); }

StorageManager& StorageManager::shared() {
  static StorageManager instance;
  return instance;
}

bool StorageManager::isSessionFolderName(const QString& name) {
  return name.size() == 19 && startsWithStamp(name) && name[15] == u'.' &&
         isDigits(QStringView(name).mid(16, 3));
}

bool StorageManager::isCaptureFileName(const QString& name) {
  if (!startsWithStamp(name) || !name.endsWith(QLatin1String(".png"))) return false;
  return name.size() == 19 || (name.size() > 19 && name[15] == u'-');
}

bool StorageManager::isValidSessionId(const QString& id) {
  if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) return false;
  return !id.contains(QLatin1Char('/')) && !id.contains(QChar(0));
}

QString StorageManager::defaultBaseDir() { return joinPath(QDir::homePath(), ".glimmerpad"); }

QString StorageManager::baseDir() const {
  // Only an absolute path may name the root: a relative one would make every operation, the
  // clean-ups included, act on whatever the current directory happens to be.
  auto stored = prefs().stringValue(kBaseDirectoryKey);
  if (stored && QDir::isAbsolutePath(*stored)) return *stored;
  return defaultBaseDir();
}

QString StorageManager::capturesDir() const { return joinPath(baseDir(), "captures"); }
QString StorageManager::sessionsDir() const { return joinPath(baseDir(), "sessions"); }
QString StorageManager::latestSessionLink() const { return joinPath(sessionsDir(), "latest"); }
QString StorageManager::vlmDaemonInfo() const { return joinPath(baseDir(), "vlm-daemon.json"); }

int64_t StorageManager::retentionDays() const {
  auto days = prefs().intValue(kRetentionDaysKey);
  return days && *days > 0 ? *days : kDefaultRetentionDays;
}

void StorageManager::setRetentionDays(int64_t days) { prefs().setInt(kRetentionDaysKey, days); }

QString StorageManager::displayPath(const QString& path) const {
  QString home = QDir::homePath();
  // Compare whole components: with home "/home/al", "/home/alice" is not inside it.
  QString prefix = home;
  while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
  if (path == home || path == prefix) return QStringLiteral("~");
  if (path.startsWith(prefix + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(prefix.size());
  return path;
}

void StorageManager::ensureDirectories() const {
  QString root = baseDir();
  ensureRoot(root);
  ensurePrivateDirectory(joinPath(root, "captures"));
  ensurePrivateDirectory(joinPath(root, "sessions"));
}

StorageManager::SessionDirectory StorageManager::createSessionDir() const {
  QString root = baseDir();
  QString sessions = joinPath(root, "sessions");
  if (!QFileInfo(sessions).isDir()) {
    ensureRoot(root);
    ensurePrivateDirectory(sessions);
  }
  QDateTime time = Clock::shared()->now();
  SessionDirectory result;
  for (int attempt = 0; attempt < kMaxSessionIdAttempts; ++attempt) {
    result.id = sessionIdFor(time.addMSecs(attempt));
    result.dir = joinPath(sessions, result.id);
    // Exclusive creation: a folder that already exists belongs to another session, so the id
    // moves on to the next millisecond instead of sharing it.
    if (::mkdir(nativePath(result.dir).constData(), 0700) == 0 || errno != EEXIST) break;
  }
  return result;
}

void StorageManager::updateLatestLink(const QString& sessionDir) const {
  QString link = latestSessionLink();
  QByteArray target = nativePath(QFileInfo(sessionDir).absoluteFilePath());
  // Make the new link under a hidden temporary name and rename it over the old one, so a reader
  // always finds either the old link or the new.
  for (int attempt = 0; attempt < 8; ++attempt) {
    QString temp = joinPath(sessionsDir(), QStringLiteral(".latest.tmp-%1-%2")
                                               .arg(::getpid())
                                               .arg(QRandomGenerator::global()->generate(), 8, 16,
                                                    QLatin1Char('0')));
    QByteArray tempPath = nativePath(temp);
    if (::symlink(target.constData(), tempPath.constData()) != 0) {
      if (errno == EEXIST) continue;
      return;
    }
    if (::rename(tempPath.constData(), nativePath(link).constData()) != 0) {
      ::unlink(tempPath.constData());
    }
    return;
  }
}

QString StorageManager::sessionDir(const QString& id) const {
  if (!isValidSessionId(id)) return joinPath(sessionsDir(), kInvalidSessionName);
  return joinPath(sessionsDir(), id);
}

std::optional<QString> StorageManager::latestSessionDir() const {
  // Only a real session folder directly inside the sessions folder; a dangling link is absent.
  const std::optional<QString> dir = SessionFile::latestSessionDir(sessionsDir());
  if (!dir) return std::nullopt;
  QString resolved = QFileInfo(*dir).canonicalFilePath();
  if (resolved.isEmpty()) return std::nullopt;
  return resolved;
}

bool StorageManager::saveRawVideo() const { return prefs().boolValue(kSaveRawVideoKey).value_or(true); }
void StorageManager::setSaveRawVideo(bool value) { prefs().setBool(kSaveRawVideoKey, value); }

int64_t StorageManager::videoFps() const {
  auto fps = prefs().intValue(kVideoFpsKey);
  if (!fps || *fps <= 0) return 30;
  return std::clamp<int64_t>(*fps, 1, 60);
}
void StorageManager::setVideoFps(int64_t value) {
  prefs().setInt(kVideoFpsKey, std::clamp<int64_t>(value, 1, 60));
}

bool StorageManager::showCursorInRecording() const {
  return prefs().boolValue(kShowCursorKey).value_or(true);
}
void StorageManager::setShowCursorInRecording(bool value) { prefs().setBool(kShowCursorKey, value); }

bool StorageManager::enableCamera() const { return prefs().boolValue(kEnableCameraKey).value_or(false); }
void StorageManager::setEnableCamera(bool value) { prefs().setBool(kEnableCameraKey, value); }

int64_t StorageManager::cameraSize() const {
  auto size = prefs().intValue(kCameraSizeKey);
  if (!size) return 0;
  if (*size < 0 || *size > 2) return 1;
  return *size;
}
void StorageManager::setCameraSize(int64_t value) {
  static constexpr int64_t kDiameters[] = {80, 120, 180};
  int64_t size = std::clamp<int64_t>(value, 0, 2);
  prefs().setInt(kCameraSizeKey, size);
  prefs().setInt(kCameraDiameterKey, kDiameters[size]);
}

int64_t StorageManager::cameraDiameter() const {
  auto diameter = prefs().intValue(kCameraDiameterKey);
  if (!diameter || *diameter <= 0) return 120;
  return std::clamp<int64_t>(*diameter, 60, 240);
}
void StorageManager::setCameraDiameter(int64_t value) {
  prefs().setInt(kCameraDiameterKey, std::clamp<int64_t>(value, 60, 240));
}

QString StorageManager::cameraBorderColor() const {
  return prefs().stringValue(kCameraBorderColorKey).value_or(QStringLiteral("none"));
}
void StorageManager::setCameraBorderColor(const QString& value) {
  prefs().setString(kCameraBorderColorKey, value);
}

QString StorageManager::cameraPosition() const {
  return prefs().stringValue(kCameraPositionKey).value_or(QStringLiteral("bottom-right"));
}
void StorageManager::setCameraPosition(const QString& value) {
  prefs().setString(kCameraPositionKey, value);
}

std::optional<QString> StorageManager::cameraDeviceId() const {
  return prefs().stringValue(kCameraDeviceIdKey);
}
void StorageManager::setCameraDeviceId(const std::optional<QString>& value) {
  if (value) {
    prefs().setString(kCameraDeviceIdKey, *value);
  } else {
    prefs().remove(kCameraDeviceIdKey);
  }
}

bool StorageManager::enableMic() const { return prefs().boolValue(kEnableMicKey).value_or(false); }
void StorageManager::setEnableMic(bool value) { prefs().setBool(kEnableMicKey, value); }

std::optional<QString> StorageManager::micDeviceId() const { return prefs().stringValue(kMicDeviceIdKey); }
void StorageManager::setMicDeviceId(const std::optional<QString>& value) {
  if (value) {
    prefs().setString(kMicDeviceIdKey, *value);
  } else {
    prefs().remove(kMicDeviceIdKey);
  }
}

bool StorageManager::hasOnboarded() const { return prefs().boolValue(kHasOnboardedKey).value_or(false); }
void StorageManager::setHasOnboarded(bool value) { prefs().setBool(kHasOnboardedKey, value); }

void StorageManager::resetOnboarding() { setHasOnboarded(false); }

void StorageManager::setBaseDirectory(const std::optional<QString>& path) {
  if (path) {
    prefs().setString(kBaseDirectoryKey, *path);
  } else {
    prefs().remove(kBaseDirectoryKey);
  }
  ensureDirectories();
}

StorageManager::UsageStats StorageManager::usageStats() const {
  UsageStats stats;
  addTreeStats(capturesDir(), stats.captureCount, stats.captureBytes);
  addTreeStats(sessionsDir(), stats.sessionCount, stats.sessionBytes);
  return stats;
}

int64_t StorageManager::cleanupExpired() const {
  int64_t days = std::min(retentionDays(), kMaxRetentionDays);
  int64_t cutoffMs = Clock::shared()->now().toMSecsSinceEpoch() - days * kSecondsPerDay * 1000;
  int64_t removed = 0;

  // Only what this program made: the folders may be links to places holding other things.
  QString captures = capturesDir();
  for (const QString& name : directEntries(captures, /*includeHidden=*/false)) {
    struct stat st;
    if (!isOurCapture(captures, name, st) || modificationMs(st) >= cutoffMs) continue;
    ::unlink(nativePath(joinPath(captures, name)).constData());
    removed += 1;
  }

  // A session's age is its folder's own modification time; links (`latest`) always stay.
  QString sessions = sessionsDir();
  for (const QString& name : directEntries(sessions, /*includeHidden=*/false)) {
    struct stat st;
    if (!isOurSession(sessions, name, st) || modificationMs(st) >= cutoffMs) continue;
    removeSessionFolder(joinPath(sessions, name));
    removed += 1;
  }
  return removed;
}

// Counts only what is really gone: an entry that could not be removed is not reported deleted.
int64_t StorageManager::cleanupAll() const {
  int64_t deleted = 0;
  QString captures = capturesDir();
  for (const QString& name : directEntries(captures, /*includeHidden=*/true)) {
    struct stat st;
    if (!isOurCapture(captures, name, st)) continue;
    if (::unlink(nativePath(joinPath(captures, name)).constData()) == 0) deleted += 1;
  }
  QString sessions = sessionsDir();
  for (const QString& name : directEntries(sessions, /*includeHidden=*/true)) {
    QString path = joinPath(sessions, name);
    struct stat st;
    if (isOurSession(sessions, name, st)) {
      if (removeSessionFolder(path)) deleted += 1;
    } else if (name == QLatin1String("latest") && lstatPath(path, st) && S_ISLNK(st.st_mode)) {
      // The link, not the folder it points to.
      if (::unlink(nativePath(path).constData()) == 0) deleted += 1;
    }
  }
  return deleted;
}

bool StorageManager::trashSession(const QString& sessionDir) const {
  QString folder = QDir::cleanPath(sessionDir);
  QString sessions = QDir::cleanPath(sessionsDir());
  QFileInfo info(folder);
  QString name = info.fileName();
  if (info.path() != sessions || !isValidSessionId(name)) return false;
  if (name == QLatin1String("latest")) return false;

  const HomeTrash::Outcome trashed = HomeTrash::moveToTrash(folder);
  if (!trashed.moved) {
    Log::line(QStringLiteral("glimmerpad: failed to trash session %1: %2").arg(name, trashed.error));
    return false;
  }

  // A `latest` link left pointing at the trashed folder would dangle: remove it.
  QString link = joinPath(sessions, "latest");
  QByteArray buffer(4096, '\0');
  ssize_t length = ::readlink(nativePath(link).constData(), buffer.data(), size_t(buffer.size()));
  if (length > 0 && length < buffer.size()) {
    QString target = QFile::decodeName(buffer.left(length));
    if (!QDir::isAbsolutePath(target)) target = joinPath(sessions, target);
    if (QDir::cleanPath(target) == folder) ::unlink(nativePath(link).constData());
  }
  return true;
}

}  // namespace vm
