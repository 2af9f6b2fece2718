// The executable plays one of two roles, chosen from the command line before anything else:
// the stdio MCP launcher (`--mcp`), which opens windows only when a tool it serves needs them,
// or the menu-bar application.
#include "agent/McpProcess.h"
#include "app/LaunchRole.h"
#include "app/MenuBarApplication.h"
#include "core/ProcessStart.h"
#include "platform/x11/X11DisplayProbe.h"

#include "AvailableServices.h"
#include "DefaultBackends.h"
#include "McpInProcessServer.h"

int main(int argc, char** argv) {
  // Before any thread or descriptor exists: closed stdio on /dev/null, termination signals held
  // for the quit path.
  vm::prepareProcess();
  vm::installDefaultBackends();
  if (vm::launchRoleFor(argc, argv) == vm::LaunchRole::mcpLauncher) {
    return vm::runMcpProcess(argc, argv, {&vm::x11DisplayAnswers, &vm::makeInProcessMcpServer});
  }
  return vm::runMenuBarApplication(argc, argv, &vm::plugInAvailableServices);
}
