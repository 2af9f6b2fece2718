/*
 * Decides from header values whether a request may proceed. The origin check reduces the value to
 * its bare host and looks that up in the loopback set, so scheme and port play no part. The token
 * check splits the scheme word off and hands the rest to the constant-time comparison. Nothing is
 * kept between calls.
 */
#include "agent/MCPAuth.h"

#include <cctype>

namespace vm::MCPAuth {

std::optional<std::string> host(std::string_view origin) {
  std::string_view rest = origin;
  if (size_t scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  if (size_t slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
  // The last '@' counts, so text before it cannot pass for the host: "localhost@other" gives
  // "other".
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // Brackets are handled before the colon search, which would cut "[::1]:3000" at the first colon
  // inside the address.
  if (rest.starts_with('[')) {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(rest.substr(1, close - 1));
  }
  if (size_t colon = rest.find(':'); colon != std::string_view::npos) rest = rest.substr(0, colon);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

bool isAllowedOrigin(std::string_view origin) {
  std::optional<std::string> name = host(origin);
  return name && loopbackHosts.count(*name) > 0;
}

bool isAuthorized(const std::optional<std::string>& authorizationHeader,
                  std::string_view expectedToken) {
  // An empty expected token refuses every request, so a host without a token is closed rather than
  // open.
  if (expectedToken.empty() || !authorizationHeader) return false;
  const std::string_view value = *authorizationHeader;
  // One split at the first blank, empty pieces dropped: " Bearer x" and "Bearer  x" both give
  // the scheme and the rest.
  size_t start = 0;
  while (start < value.size() && value[start] == ' ') ++start;
  const size_t blank = value.find(' ', start);
  if (start == value.size() || blank == std::string_view::npos || blank + 1 == value.size()) {
    return false;
  }
  std::string scheme(value.substr(start, blank - start));
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer") return false;

  std::string_view presented = value.substr(blank + 1);
  while (!presented.empty() && (presented.front() == ' ' || presented.front() == '\t')) presented.remove_prefix(1);
  while (!presented.empty() && (presented.back() == ' ' || presented.back() == '\t')) presented.remove_suffix(1);
  if (presented.empty()) return false;
  return constantTimeEquals(presented, expectedToken);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // volatile keeps the compiler from leaving the loop early once a bit is set.
  volatile unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace vm::MCPAuth
