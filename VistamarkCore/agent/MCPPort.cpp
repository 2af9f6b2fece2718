/*
 * Probes ports in ascending order through the caller's test.
 */
#include "agent/MCPPort.h"

namespace vm::MCPPort {

std::optional<int> firstAvailable(int preferred, int range, const std::function<bool(int)>& isFree) {
  for (int offset = 0; offset < range; ++offset) {
    // Widened before adding, so a `preferred` near INT_MAX cannot overflow.
    const long long port = (long long)preferred + offset;
    if (port < 1 || port > 65535) continue;
    if (isFree(int(port))) return int(port);
  }
  return std::nullopt;
}

}  // namespace vm::MCPPort
