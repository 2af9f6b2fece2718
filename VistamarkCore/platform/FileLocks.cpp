#include "platform/FileLocks.h"

#include <QFile>

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vm {

std::vector<pid_t> fileLockHolders(const QString& path) {
  std::vector<pid_t> holders;
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return holders;
  // Lines look like "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF"; the device is
  // written as major:minor in hexadecimal.
  FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return holders;
  char line[512];
  while (std::fgets(line, sizeof line, locks)) {
    char kind[16] = {};
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    int pid = 0;
    // A blocked waiter's line starts with "->" after the number; it holds nothing.
    if (std::sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%llu", kind, &pid, &major, &minor, &inode) != 5) continue;
    if (std::string_view(kind) == "FLOCK" && major == ::major(info.st_dev) && minor == ::minor(info.st_dev) &&
        inode == info.st_ino)
      holders.push_back(pid_t(pid));
  }
  std::fclose(locks);
  return holders;
}

bool isFileLockHeld(const QString& path) { return !fileLockHolders(path).empty(); }

bool isFileLockHeldByUser(const QString& path, uid_t user) {
  for (pid_t pid : fileLockHolders(path)) {
    // A process's folder in /proc belongs to its effective user; one we cannot see is not ours.
    struct stat process {};
    const std::string folder = "/proc/" + std::to_string(pid);
    if (pid > 0 && ::stat(folder.c_str(), &process) == 0 && process.st_uid == user) return true;
  }
  return false;
}

}  // namespace vm
