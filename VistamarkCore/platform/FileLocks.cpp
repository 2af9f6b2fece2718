#include "platform/FileLocks.h"

#include <QFile>

#include <cstdio>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vm {

bool isFileLockHeld(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
  // Lines look like "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF"; the device is
  // written as major:minor in hexadecimal.
  FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return false;
  bool held = false;
  char line[512];
  while (!held && std::fgets(line, sizeof line, locks)) {
    char kind[16] = {};
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    int pid = 0;
    // A blocked waiter's line starts with "->" after the number; it holds nothing.
    if (std::sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%llu", kind, &pid, &major, &minor, &inode) != 5) continue;
    held = std::string_view(kind) == "FLOCK" && major == ::major(info.st_dev) &&
           minor == ::minor(info.st_dev) && inode == info.st_ino;
  }
  std::fclose(locks);
  return held;
}

}  // namespace vm
