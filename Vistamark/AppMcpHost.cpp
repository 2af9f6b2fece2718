/*
 * Runs an HTTP host around the given MCP server and passes the endpoint record's token, writes and
 * removal through to the endpoint. Until a start succeeds there is no host, so stop does nothing
 * and hasCallsRunning answers false.
 */
#include "AppMcpHost.h"

#include "agent/MCPHTTPServer.h"
#include "agent/MCPServer.h"

namespace vm {

AppMcpHost::AppMcpHost(std::shared_ptr<MCPServer> server, MCPEndpoint endpoint)
    : server_(std::move(server)), endpoint_(std::move(endpoint)) {}

AppMcpHost::~AppMcpHost() = default;

std::optional<int> AppMcpHost::start(int preferredPort, int range) {
  auto host = std::make_unique<MCPHTTPServer>(server_, endpoint_.token().toStdString(), kMaxRequestBytes,
                                              kConnectionTimeout);
  std::optional<int> port = host->start(preferredPort, range);
  // A start that gets no port leaves any earlier host in place.
  if (port) host_ = std::move(host);
  return port;
}

void AppMcpHost::stop() {
  if (host_) host_->stop();
}

bool AppMcpHost::hasCallsRunning() const { return host_ && host_->isHandlingCalls(); }

QString AppMcpHost::token() { return endpoint_.token(); }

void AppMcpHost::writeEndpoint(const McpEndpointRecord& record) { endpoint_.write(record); }

void AppMcpHost::removeEndpoint() { endpoint_.remove(); }

}  // namespace vm
