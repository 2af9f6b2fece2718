#pragma once
// The application's MCP host as the shell drives it: the loopback HTTP host around an MCP
// server of the application's own, and the endpoint record with the bearer token.
#include <chrono>
#include <memory>

#include "agent/MCPEndpoint.h"
#include "agent/MCPServer.h"
#include "app/McpHostService.h"

namespace vm {

class MCPHTTPServer;

class AppMcpHost : public McpHostService {
 public:
  static constexpr size_t kMaxRequestBytes = MCPServer::kMaxMessageBytes;
  static constexpr std::chrono::seconds kConnectionTimeout{30};

  AppMcpHost(std::shared_ptr<MCPServer> server, MCPEndpoint endpoint);
  ~AppMcpHost() override;

  std::optional<int> start(int preferredPort, int range) override;
  void stop() override;
  bool hasCallsRunning() const override;
  QString token() override;
  void writeEndpoint(const McpEndpointRecord& record) override;
  void removeEndpoint() override;

 private:
  std::shared_ptr<MCPServer> server_;
  MCPEndpoint endpoint_;
  std::unique_ptr<MCPHTTPServer> host_;
};

}  // namespace vm
