#pragma once
// The application's MCP host for `--mcp` processes: HTTP/1.1 on the loopback interface only,
// one request and one response per connection. "GET /health" needs nothing; "POST /mcp"
// needs the bearer token and hands its body to the MCP server.
//
// One I/O thread of its own ("mcp-http-io") accepts, reads, routes and writes for every
// connection. The head is taken line by line as it arrives (at most 64 KiB): a foreign origin,
// a `Host` that is not this host's loopback name and port, or a wrong token is refused at its
// line, and a request is routed when its head ends, before
// its body (by Content-Length or chunked, at most `maxRequestBytes`) is read. "/mcp" requests
// are handled by a few threads of their own ("mcp-http-call"), so several tool calls can run
// at once.
// A reply reaches only the connection that asked for it: connections are known by a serial
// number, never by descriptor, so a reply that comes after its connection was dropped is
// thrown away.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "agent/RequestAllowance.h"

namespace vm {

class MCPServer;

class MCPHTTPServer {
 public:
  struct Limits {
    // Open connections at most; beyond that the oldest one still sending an incomplete request
    // is answered 503 and closed, and complete requests are never dropped.
    int maxConnections = 64;
    // How long a "/mcp" request may be handled; the launcher waits as long (and a little more).
    std::chrono::milliseconds handlingAllowance{kRequestAllowance};
    // How long unread request bytes are drained after a response, so the peer reads the
    // response instead of a connection reset.
    std::chrono::milliseconds lingerTime{std::chrono::seconds(2)};
    // How long the destructor waits for "/mcp" requests still being handled.
    std::chrono::milliseconds shutdownWait{std::chrono::seconds(5)};
  };

  // Listens on nothing yet. `connectionTimeout` bounds reading a request and writing its
  // response, each counted from its start.
  MCPHTTPServer(std::shared_ptr<MCPServer> server, std::string token, size_t maxRequestBytes,
                std::chrono::milliseconds connectionTimeout, Limits limits);
  MCPHTTPServer(std::shared_ptr<MCPServer> server, std::string token, size_t maxRequestBytes,
                std::chrono::milliseconds connectionTimeout);
  // Stops listening and drops every connection; waits (a bounded time) for "/mcp" requests
  // still being handled, whose replies then go nowhere.
  ~MCPHTTPServer();
  MCPHTTPServer(const MCPHTTPServer&) = delete;
  MCPHTTPServer& operator=(const MCPHTTPServer&) = delete;

  // Binds the first free port of `range` ports from `preferredPort` upward and starts serving.
  // The port listened on, or nothing (and nothing kept) when no port of the range is free.
  std::optional<int> start(int preferredPort, int range);
  // Stops accepting; connections already accepted end with their response or time-out.
  void stop();
  // Whether "/mcp" requests taken on are still waiting or being handled (a quit waits for them).
  bool isHandlingCalls() const;
  // The port listened on; 0 until start() succeeds, unchanged by stop().
  int port() const { return port_; }

  // The text of a response with this status, content type and body (the whole head and body).
  static std::string response(int status, const std::string& contentType, const std::string& body);
  static const char* statusText(int status);

 private:
  struct Shared;
  class Loop;

  std::shared_ptr<MCPServer> server_;
  std::string token_;
  size_t maxRequestBytes_;
  std::chrono::milliseconds connectionTimeout_;
  Limits limits_;
  int port_ = 0;
  std::shared_ptr<Shared> shared_;
  std::thread ioThread_;
};

}  // namespace vm
