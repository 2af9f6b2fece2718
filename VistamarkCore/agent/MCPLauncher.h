#pragma once
// The work of a `glimmerpad --mcp` process: find the running application through its endpoint
// record (starting it when there is none), relay every JSON-RPC line from standard input to
// the application's loopback host and its replies to standard output, so the agent and the
// person share one state. When the application cannot be reached the tools are served in this
// process instead, and each next line looks for the application again. An application that is
// gone (quit, or killed) is started again as at the start, and the first reply after the loss
// says so. Returns only when standard input ends.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "agent/RequestAllowance.h"
#include "core/MCPEndpointInfo.h"

namespace vm {

class MCPServer;
class StorageManager;

enum class MCPLaunchAction { proxy, launchThenProxy, inProcess };

namespace MCPLauncher {

struct Timing {
  std::chrono::milliseconds firstHealthCheck{2000};
  std::chrono::milliseconds launchWait{10000};
  std::chrono::milliseconds pollInterval{400};
  std::chrono::milliseconds pollHealthCheck{1000};
  // A relayed request: the host's own allowance and a little more.
  std::chrono::milliseconds relay{kRelayWait};
};

// What starting the application did.
struct LaunchAttempt {
  bool started = false;
  std::string failure;  // why nothing was started
  // Once the started program has ended (before its host answered): why; nothing while it runs.
  std::function<std::optional<std::string>()> ended;
};

// What a run works with; tests replace the application start and the streams.
struct Environment {
  int inputFd = 0;
  int outputFd = 1;
  int errorFd = 2;
  // The endpoint record as it is now (read again every time).
  std::function<std::optional<MCPEndpointInfo>()> readEndpoint;
  // Starts the application in the background.
  std::function<LaunchAttempt()> launchApp;
  // Whether an application already runs (holds the single-instance lock), with or without a
  // host: then none is started, its host is waited for instead.
  std::function<bool()> appRunning;
  // Whether the application a record names still runs (its process, started by the record's
  // time). Unset: whether an application runs at all (`appRunning`).
  std::function<bool(const MCPEndpointInfo&)> appAlive;
  // Where the launcher's decisions go besides standard error (the log file), one line each.
  std::function<void(const std::string&)> log;
  // Where the application keeps its sessions (to name a recording that was running in an
  // application that is gone).
  std::function<QString()> sessionsDir;
  // The server of in-process serving, made only when it is needed.
  std::function<std::shared_ptr<MCPServer>()> makeServer;
  Timing timing;
};

// The environment of the real `--mcp` process on these descriptors: a recording lost with the
// application is named from `storage`'s sessions folder, and tools served here keep their
// sessions there.
Environment processEnvironment(int inputFd, int outputFd, StorageManager& storage);

void run(const Environment& environment);

MCPLaunchAction decideInitial(const std::optional<MCPEndpointInfo>& endpoint, bool healthy);
MCPLaunchAction decideAfterLaunch(const std::optional<MCPEndpointInfo>& endpoint, bool healthy);

// Whether every listener reachable at 127.0.0.1 on the record's port belongs to this user.
bool servedByUs(int port);
// Whether the record's host (ours, on loopback) answers "GET /health" in time with the
// application's identity: its body names the record's process, a live process of this user
// that had started by the record's start time. Any other listener on that port is not the app.
bool isHealthy(const MCPEndpointInfo& endpoint, std::chrono::milliseconds timeout);
// Posts one message to the record's host (ours, on loopback): its reply, "" for 202, nothing
// on any failure.
std::optional<std::string> forward(const std::string& line, const MCPEndpointInfo& endpoint,
                                   std::chrono::milliseconds timeout);
// The same, and on failure whether the application may have acted on the message: it got the
// whole request, and then no answer came (time-out, connection closed without a response).
struct RelayOutcome {
  std::optional<std::string> reply;
  bool mayHaveRun = false;
};
RelayOutcome relay(const std::string& line, const MCPEndpointInfo& endpoint, std::chrono::milliseconds timeout);
// Polls for a record whose host is healthy until `wait` has passed.
std::optional<MCPEndpointInfo> waitForEndpoint(const Environment& environment,
                                               std::chrono::milliseconds wait);

}  // namespace MCPLauncher

}  // namespace vm
