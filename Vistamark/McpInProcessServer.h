#pragma once
// The MCP server of a `glimmerpad --mcp` process that serves the tools itself (no application
// answers), with a recorder of its own that keeps raw video as the application's does. On a
// display its agent drawings open for review on present-and-draw screens of its own; offscreen,
// nobody could see them and the drawing tool says so.
#include <memory>

namespace vm {

class MCPServer;
class StorageManager;

// Built on the main thread, where the review windows live; its sessions are written to `storage`.
std::shared_ptr<MCPServer> makeInProcessMcpServer(StorageManager& storage, bool onDisplay);

}  // namespace vm
