#pragma once
// The `--mcp` role of the executable: serves MCP over standard input and output.
//
// It relays to the running application, or serves the tools itself. Its Qt platform is chosen
// once, before Qt starts (Qt cannot change it later): the X display when one answers, so that a
// tool served here can still show windows (an agent's drawing for review), else offscreen. On
// the display it opens no window and no tray icon of its own until a tool needs one.
#include <functional>
#include <memory>

namespace vm {

class MCPServer;
class StorageManager;

// What the composition root gives the process.
struct McpProcessParts {
  // Whether a display answers now; asked once, before Qt starts. Unset: offscreen.
  std::function<bool()> displayAnswers;
  // The server of in-process serving, built on the main thread (where its windows live) when it
  // is first needed. `onDisplay`: this process's windows can be seen. Unset: tools without
  // windows.
  std::function<std::shared_ptr<MCPServer>(bool onDisplay)> makeInProcessServer;
};

// Runs the stdio MCP road to completion and returns the process exit status. `storage` is where
// the application keeps its sessions: a recording lost with the application is named from there.
int runMcpProcess(int argc, char** argv, StorageManager& storage, const McpProcessParts& parts = {});

}  // namespace vm
