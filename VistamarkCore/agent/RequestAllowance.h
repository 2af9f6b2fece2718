#pragma once
// How long one "/mcp" request may be handled. The application's host drops a connection whose
// request is still being handled after this long; the launcher waits a little longer for a
// relayed reply, so that both sides agree: what the launcher sees first is the host's cut-off.
#include <chrono>

namespace vm {

inline constexpr std::chrono::milliseconds kRequestAllowance{std::chrono::seconds(30)};
inline constexpr std::chrono::milliseconds kRelayWait = kRequestAllowance + std::chrono::seconds(2);

}  // namespace vm
