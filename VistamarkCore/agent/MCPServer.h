#pragma once
// The Model Context Protocol core: one JSON-RPC 2.0 message in, its reply out. Answers the
// protocol's own methods, publishes the tool catalogue and hands tool calls to a ToolHandler.
// Keeps no state between messages, so process() may be called from several threads at once.
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

class ToolHandler;

class MCPServer {
 public:
  static constexpr const char* kProtocolVersion = "2024-11-05";
  static constexpr const char* kServerName = "glimmerpad";
  static constexpr const char* kServerVersion = GLIMMERPAD_VERSION;  // set by the build

  explicit MCPServer(std::shared_ptr<ToolHandler> toolHandler);

  // Serves standard input and output until input ends (or output is closed by the reader).
  void run();
  // The same loop on other descriptors (tests, and a process that keeps fd 1 for itself).
  void run(int inputFd, int outputFd);

  // The reply to one message (its UTF-8 bytes), or nothing for a notification. Never throws.
  std::optional<nlohmann::json> process(std::string_view message);

  // One line of output: keys sorted at every level, no line breaks, invalid UTF-8 replaced.
  static std::string serialize(const nlohmann::json& reply);
  static nlohmann::json jsonRpcError(const nlohmann::json& id, int code, const std::string& message);
  // The "initialize" result.
  static nlohmann::json initializeResult();

 private:
  // Throws nlohmann::json::exception (or std::exception) when the line is not a JSON object
  // or array; process() turns that into the -32603 reply.
  std::optional<nlohmann::json> handleMessage(std::string_view message);
  // Writes one reply line in a single write; false when the reader has gone.
  static bool send(int outputFd, const nlohmann::json& reply);

  std::shared_ptr<ToolHandler> toolHandler_;
};

}  // namespace vm
