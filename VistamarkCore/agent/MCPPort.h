#pragma once
// The rule for the host's port: the first that works of a run of ports counted upward.
#include <functional>
#include <optional>

namespace vm::MCPPort {

// The first port p of `preferred`, preferred + 1, ... (`range` ports in all) for which
// isFree(p) holds; ports beyond 65535 are never tried.
std::optional<int> firstAvailable(int preferred, int range, const std::function<bool(int)>& isFree);

}  // namespace vm::MCPPort
