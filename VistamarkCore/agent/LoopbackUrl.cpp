/*
 * Cuts a url at its first slash and the authority at its first colon, and gives a result only when
 * scheme, host and port all pass. A url without an explicit port gives nothing.
 */
#include "agent/LoopbackUrl.h"

#include <string_view>

namespace vm {

std::optional<LoopbackUrl> LoopbackUrl::parse(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  std::string rest = url.substr(kScheme.size());
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  LoopbackUrl parsed;
  parsed.path = slash == std::string::npos ? "/" : rest.substr(slash);
  const size_t colon = authority.find(':');
  if (colon == std::string::npos) return std::nullopt;
  parsed.host = authority.substr(0, colon);
  const std::string portText = authority.substr(colon + 1);
  if (parsed.host != "127.0.0.1" && parsed.host != "localhost") return std::nullopt;
  // Digits only and at most five, so std::stoi cannot throw; 99999 still gets through to the range
  // check.
  if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  parsed.port = std::stoi(portText);
  if (parsed.port < 1 || parsed.port > 65535) return std::nullopt;
  return parsed;
}

}  // namespace vm
