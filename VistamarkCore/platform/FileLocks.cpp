#include "platform/FileLocks.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <dirent.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vm {
namespace {

// The lock file as the kernel knows it; false for anything but a regular file (a link is not
// followed: the application never locks through one).
bool lockFileIdentity(const QString& path, struct stat& info) {
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The taker's id when `entry` (a line of /proc/locks, or what follows "lock:" in a descriptor's
// fdinfo) is a flock on the file `info`; -1 otherwise. Lines look like
// "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF", the device written as major:minor in
// hexadecimal; a blocked waiter's line has "->" after the number and holds nothing.
pid_t flockTakerIn(const char* entry, const struct stat& info) {
  char kind[16] = {};
  unsigned major = 0, minor = 0;
  unsigned long long inode = 0;
  int pid = 0;
  if (std::sscanf(entry, "%*d: %15s %*s %*s %d %x:%x:%llu", kind, &pid, &major, &minor, &inode) != 5) return -1;
  if (std::string_view(kind) != "FLOCK" || major != ::major(info.st_dev) || minor != ::minor(info.st_dev) ||
      inode != info.st_ino)
    return -1;
  return pid_t(pid);
}

// A descriptor's fdinfo lists the locks on its open file description, one "lock:" line each.
bool fdinfoShowsFlock(const std::string& fdinfoPath, const struct stat& info) {
  FILE* fdinfo = std::fopen(fdinfoPath.c_str(), "re");
  if (!fdinfo) return false;
  char line[512];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, fdinfo)) {
    const std::string_view text(line);
    if (text.substr(0, 5) == "lock:") found = flockTakerIn(line + 5, info) >= 0;
  }
  std::fclose(fdinfo);
  return found;
}

bool holdsLockOn(pid_t pid, const struct stat& info) {
  if (pid <= 0) return false;
  const std::string process = "/proc/" + std::to_string(pid);
  DIR* descriptors = ::opendir((process + "/fd").c_str());
  if (!descriptors) return false;  // ended, or another user's
  bool holds = false;
  while (!holds) {
    const dirent* entry = ::readdir(descriptors);
    if (!entry) break;
    if (entry->d_name[0] == '.') continue;
    // stat follows the descriptor's link to the open file itself, wherever its name now is.
    struct stat open {};
    if (::stat((process + "/fd/" + entry->d_name).c_str(), &open) != 0) continue;
    if (open.st_dev != info.st_dev || open.st_ino != info.st_ino) continue;
    holds = fdinfoShowsFlock(process + "/fdinfo/" + entry->d_name, info);
  }
  ::closedir(descriptors);
  return holds;
}

// The owner of a process: its folder in /proc belongs to its effective user.
bool isOfUser(pid_t pid, uid_t user) {
  struct stat process {};
  const std::string folder = "/proc/" + std::to_string(pid);
  return pid > 0 && ::stat(folder.c_str(), &process) == 0 && process.st_uid == user;
}

bool runsProgram(pid_t pid, const QString& program) {
  const QString exe = QStringLiteral("/proc/%1/exe").arg(pid);
  struct stat theirs {}, ours {};
  if (::stat(QFile::encodeName(exe).constData(), &theirs) == 0 &&
      ::stat(QFile::encodeName(program).constData(), &ours) == 0 && theirs.st_dev == ours.st_dev &&
      theirs.st_ino == ours.st_ino)
    return true;
  // An executable replaced since the holder started (an update) shows as "<path> (deleted)".
  QString target = QFileInfo(exe).symLinkTarget();
  if (target.endsWith(QLatin1String(" (deleted)"))) target.chop(10);
  return !target.isEmpty() && QFileInfo(target).fileName() == QFileInfo(program).fileName();
}

template <typename Accept>
bool anyConfirmedHolder(const QString& path, Accept accept) {
  struct stat info {};
  if (!lockFileIdentity(path, info)) return false;
  for (pid_t pid : fileLockHolders(path)) {
    if (accept(pid) && holdsLockOn(pid, info)) return true;
  }
  return false;
}

}  // namespace

std::vector<pid_t> fileLockHolders(const QString& path) {
  std::vector<pid_t> holders;
  struct stat info {};
  if (!lockFileIdentity(path, info)) return holders;
  FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return holders;
  char line[512];
  while (std::fgets(line, sizeof line, locks)) {
    const pid_t pid = flockTakerIn(line, info);
    if (pid >= 0) holders.push_back(pid);
  }
  std::fclose(locks);
  return holders;
}

bool isFileLockHeld(const QString& path) { return !fileLockHolders(path).empty(); }

bool holdsFileLock(pid_t pid, const QString& path) {
  struct stat info {};
  return lockFileIdentity(path, info) && holdsLockOn(pid, info);
}

bool isFileLockHeldByUser(const QString& path, uid_t user) {
  return anyConfirmedHolder(path, [user](pid_t pid) { return isOfUser(pid, user); });
}

bool isFileLockHeldByProgram(const QString& path, uid_t user, const QString& program) {
  return anyConfirmedHolder(path, [&](pid_t pid) { return isOfUser(pid, user) && runsProgram(pid, program); });
}

QString currentProgram() {
  QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  if (program.endsWith(QLatin1String(" (deleted)"))) program.chop(10);
  return program;
}

}  // namespace vm
