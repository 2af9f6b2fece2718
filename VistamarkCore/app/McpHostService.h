#pragma once
// What the shell needs of the agent bridge's loopback HTTP host and its endpoint record.
#include <QString>

#include <optional>

#include "core/MCPEndpointInfo.h"

namespace vm {

// Where the application's MCP host listens, as the `--mcp` launcher and Settings read it.
using McpEndpointRecord = MCPEndpointInfo;

class McpHostService {
 public:
  virtual ~McpHostService() = default;
  // Builds the host (tool handler, MCP server, bearer token, 8 MiB request limit, 30 s connection
  // time-out) and binds the first free port of `range` ports from `preferredPort`, trying them
  // in increasing order. The bound port, or nothing when none could be bound.
  virtual std::optional<int> start(int preferredPort, int range) = 0;
  // Cancels the listener; harmless when none runs. Tool calls already taken go on.
  virtual void stop() = 0;
  // Whether tool calls taken by the host are still waiting or running.
  virtual bool hasCallsRunning() const { return false; }
  // The bearer token, created and stored on first use.
  virtual QString token() = 0;
  // "mcp-endpoint.json" in the default data directory; failures are ignored.
  virtual void writeEndpoint(const McpEndpointRecord& record) = 0;
  virtual void removeEndpoint() = 0;
};

}  // namespace vm
