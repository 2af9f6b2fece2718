/*
 * Matches whole arguments by strcmp, skipping null entries, wherever they stand.
 */
#include "app/LaunchRole.h"

#include <cstring>

namespace vm {

LaunchRole launchRoleFor(int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i] && std::strcmp(argv[i], "--mcp") == 0) return LaunchRole::mcpLauncher;
  }
  return LaunchRole::menuBarApplication;
}

bool startedInBackground(int argc, const char* const* argv) {
  // Skips the program path, which the scan for --mcp does include.
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && std::strcmp(argv[i], "--background") == 0) return true;
  }
  return false;
}

}  // namespace vm
