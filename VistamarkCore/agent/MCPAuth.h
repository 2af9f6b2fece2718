#pragma once
// The loopback host's two gates: the Origin a browser attaches (only pages served from this
// machine may talk to the host) and the bearer token every "/mcp" request carries.
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vm {

namespace MCPAuth {

inline const std::set<std::string, std::less<>> loopbackHosts{"localhost", "127.0.0.1", "::1"};

// An Origin header value is allowed when its host is one of loopbackHosts, compared exactly.
bool isAllowedOrigin(std::string_view origin);
// The host of an Origin value ("http://[::1]:3000" gives "::1"); nothing when it has none.
std::optional<std::string> host(std::string_view origin);
// "Bearer <token>" (the scheme in any letter case) naming `expectedToken`.
bool isAuthorized(const std::optional<std::string>& authorizationHeader,
                  std::string_view expectedToken);
// Equal length, then every byte compared: the time taken does not depend on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace MCPAuth

}  // namespace vm
