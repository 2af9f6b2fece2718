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
  // The most one message may weigh, in bytes: a longer stdin line is discarded as it streams in
  // and answered like an unreadable line; the HTTP host refuses a longer body.
  static constexpr size_t kMaxMessageBytes = 8 * 1024 * 1024;

  explicit MCPServer(std::shared_ptr<ToolHandler> toolHandler);

  // Serves standard input and output until input ends (or output is closed by the reader).
  void run();
  // The same loop on other descriptors (tests, and a process that keeps fd 1 for itself). The
  // loop also ends, between messages, once `stopFd` (when given) becomes readable.
  void run(int inputFd, int outputFd, int stopFd = -1);

  // The reply to one message (its UTF-8 bytes), or nothing for a notification. Never throws.
  std::optional<nlohmann::json> process(std::string_view message);
  // The same reply as one line of text, with the id written exactly as the message wrote it
  // (an integer beyond 64 bits or "1e2" comes back unchanged). What the transports send.
  std::optional<std::string> replyText(std::string_view message);

  // One line of output: keys sorted at every level, no line breaks, invalid UTF-8 replaced.
  static std::string serialize(const nlohmann::json& reply);
  // The same, with the reply's id written as `request` wrote it when the reply echoes that id.
  static std::string serialize(const nlohmann::json& reply, std::string_view request);
  // The reply to a message longer than kMaxMessageBytes (the reply of an unreadable line).
  static nlohmann::json oversizedMessageReply();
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
