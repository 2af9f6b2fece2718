/*
 * Settles the process's session bus address from the environment or a check of the socket on disk,
 * then writes it back to the environment for D-Bus code that reads it later.
 */
#include "platform/SessionBus.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {
namespace {

// D-Bus address values escape every byte outside [-0-9A-Za-z_/.\\*] as %XX.
std::string escapedAddressValue(const std::string& value) {
  static const char kHex[] = "0123456789abcdef";
  std::string escaped;
  // Unsigned, so that bytes above 127 stay positive and `c >> 4` stays within 0..15 as an index.
  for (unsigned char c : value) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
    if (plain) {
      escaped += char(c);
    } else {
      // A space (0x20) becomes "%20": the high half gives 2, the low half 0.
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  return escaped;
}

}  // namespace

std::string sessionBusAddress(const char* current, const char* runtimeDir, uid_t uid) {
  // Already a complete address, so it is returned unescaped and unchecked.
  if (current && *current) return current;
  const std::string folder =
      runtimeDir && *runtimeDir ? std::string(runtimeDir) : "/run/user/" + std::to_string(uid);
  const std::string socketPath = folder + "/bus";
  struct stat info {};
  // lstat: a link could point at another user's bus.
  if (::lstat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == uid) {
    return "unix:path=" + escapedAddressValue(socketPath);
  }
  return kNoSessionBusAddress;
}

// Call before other threads start, as setenv must not race with getenv elsewhere.
void settleSessionBusAddress() {
  const std::string address = sessionBusAddress(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                std::getenv("XDG_RUNTIME_DIR"), ::getuid());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

}  // namespace vm
