// The executable plays one of two roles, chosen from the command line before anything else:
// the stdio MCP launcher (`--mcp`), which opens windows only when a tool it serves needs them,
// or the menu-bar application.
#include "agent/McpProcess.h"
#include "app/LaunchRole.h"
#include "app/MenuBarApplication.h"
#include "core/Log.h"
#include "core/LogFile.h"
#include "core/ProcessStart.h"
#include "core/StorageManager.h"
#include "platform/AllocatorPolicy.h"
#include "platform/SessionBus.h"
#include "platform/x11/X11DisplayProbe.h"

#include "AvailableServices.h"
#include "DefaultBackends.h"
#include "McpInProcessServer.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The menu-bar application lives on an X display; without one Qt would abort with advice that
// does not help. Other Qt platforms (offscreen) are the caller's explicit choice.
bool needsXDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return !platform || !*platform || std::strncmp(platform, "xcb", 3) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator's settings for the whole process, before any thread exists.
  vm::AllocatorPolicy::keepLargeBuffersInHeap();
  // Before any thread or descriptor exists: closed stdio on /dev/null, termination signals held
  // for the quit path.
  vm::prepareProcess();
  // Before anything can touch D-Bus: the person's session bus or none, never one of our own.
  vm::settleSessionBusAddress();
  vm::installDefaultBackends();
  if (vm::launchRoleFor(argc, argv) == vm::LaunchRole::mcpLauncher) {
    // The process's own stores: its sessions are written where the application's are.
    vm::StorageManager& storage = vm::StorageManager::shared();
    return vm::runMcpProcess(
        argc, argv, storage,
        {&vm::x11DisplayAnswers,
         [&storage](bool onDisplay) { return vm::makeInProcessMcpServer(storage, onDisplay); }});
  }
  // The application's lines go to its log file too: started in the background (by an agent's
  // launcher, at login) its standard error leads nowhere.
  vm::Log::writeToFile(vm::LogFile::defaultPath());
  if (needsXDisplay() && !vm::x11DisplayAnswers()) {
    vm::Log::line(QStringLiteral(
        "glimmerpad: no X display (DISPLAY is unset or its server does not answer); "
        "start Glimmerpad in an X session, or run `make run`, which starts one"));
    return 1;
  }
  return vm::runMenuBarApplication(argc, argv, &vm::plugInAvailableServices);
}
