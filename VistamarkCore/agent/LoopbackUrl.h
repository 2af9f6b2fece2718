#pragma once
// The url of an endpoint record, accepted only as plain HTTP to this machine's loopback
// address: the bearer token is never sent anywhere else.
#include <optional>
#include <string>

namespace vm {

struct LoopbackUrl {
  std::string host;  // "127.0.0.1" or "localhost"
  int port = 0;
  std::string path;  // "/" when the url has none

  // "http://127.0.0.1:<port><path>" (or "localhost"); nothing for any other scheme or host.
  static std::optional<LoopbackUrl> parse(const std::string& url);
};

}  // namespace vm
