#pragma once
// The `--mcp` launcher's HTTP client for the application's loopback host: one request per
// connection, every step bounded by one deadline. It talks only to loopback addresses, and only
// to a listener that belongs to this user, so a port taken over by another user's program never
// sees a request (nor the bearer token in it).
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vm {

// "http://<loopback host>:<port><path>"; nothing for any other scheme or host.
struct LoopbackUrl {
  std::string host;  // "127.0.0.1", "::1" or "localhost"
  int port = 0;
  std::string path;  // "/" when the url has none

  static std::optional<LoopbackUrl> parse(const std::string& url);
};

struct HttpResponse {
  int status = 0;
  std::string body;
};

namespace LoopbackHttpClient {

// Sends one request and reads its whole response; nothing on any failure, on a response that
// is not HTTP, or when the deadline passes.
std::optional<HttpResponse> request(const LoopbackUrl& url, const std::string& method,
                                    const std::vector<std::pair<std::string, std::string>>& headers,
                                    const std::string& body, std::chrono::milliseconds timeout);

// The owners of every socket listening on the TCP port (IPv4 and IPv6), as the kernel reports
// them; empty when it cannot be asked (then nothing counts as ours).
std::vector<uid_t> listenerOwners(int port);

}  // namespace LoopbackHttpClient

}  // namespace vm
