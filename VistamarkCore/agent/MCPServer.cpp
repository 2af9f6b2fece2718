#include "agent/MCPServer.h"

#include <QString>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

#include "agent/ToolCatalogue.h"
#include "agent/ToolHandler.h"
#include "core/Log.h"

namespace vm {
namespace {

using nlohmann::json;

// Deeper input is refused while parsing: copying or printing a value recurses once per level,
// and a line of a few hundred kilobytes of brackets would otherwise overflow the stack.
constexpr int kMaxNesting = 512;

const char* const kInstructions =
    "Glimmerpad lets an AI agent see the screen and draw on it.\n"
    "\n"
    "COORDINATES. Capture tools return an image plus its size; the size is the **pixel** raster "
    "you actually see (on Retina that is 2× the logical points). When you place annotations with "
    "annotate_understanding, measure pixel coordinates on the image you were given and pass that "
    "image's width/height as the frame's imageWidth/imageHeight — the tool maps them onto the "
    "live screen for you. Simplest alternative: omit imageWidth/imageHeight and pass coordinates "
    "in the frame's own units (window-relative points for a window frame; screen points for "
    "display/region).\n"
    "\n"
    "ANNOTATION PAIR (bidirectional visual feedback):\n"
    "• annotate_understanding — YOU draw labeled shapes/arrows/images onto the live screen to "
    "show   the human what you understood or intend, so they can confirm/correct before you act.\n"
    "• get_annotations — read back what the HUMAN marked (the inverse direction).\n"
    "\n"
    "OUTPUT ROLES. Most tools return data for YOU to consume (list_windows, capture_*, "
    "poll_recording, read_frame, get_annotations). annotate_understanding and activate_window "
    "mainly act on the human's screen — their text return is a receipt/confirmation. Recording "
    "tools produce artifacts to read later.";

json parseMessage(std::string_view message) {
  json::parser_callback_t limitDepth = [](int depth, json::parse_event_t, json&) {
    if (depth > kMaxNesting) {
      throw std::runtime_error("JSON text is nested deeper than " + std::to_string(kMaxNesting) +
                               " levels.");
    }
    return true;
  };
  json value = json::parse(message.begin(), message.end(), limitDepth);
  // Like a reader without its fragments option: only an object or an array at the top.
  if (!value.is_object() && !value.is_array()) {
    throw std::runtime_error("JSON text did not start with array or object.");
  }
  return value;
}

json reply(const json& id, json result) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Writes all of `bytes`; false when the reader has gone or the descriptor fails.
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd waiter{fd, POLLOUT, 0};
        ::poll(&waiter, 1, -1);
        continue;
      }
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// Reads into `buffer`; false at end of input or on a read error.
bool readMore(int fd, std::string& buffer) {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      buffer.append(chunk, size_t(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      pollfd waiter{fd, POLLIN, 0};
      ::poll(&waiter, 1, -1);
      continue;
    }
    return false;
  }
}

}  // namespace

MCPServer::MCPServer(std::shared_ptr<ToolHandler> toolHandler)
    : toolHandler_(std::move(toolHandler)) {}

json MCPServer::jsonRpcError(const json& id, int code, const std::string& message) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

json MCPServer::initializeResult() {
  return json{{"protocolVersion", kProtocolVersion},
              {"capabilities", {{"tools", {{"listChanged", false}}}}},
              {"serverInfo", {{"name", kServerName}, {"version", kServerVersion}}},
              {"instructions", kInstructions}};
}

std::optional<json> MCPServer::handleMessage(std::string_view message) {
  json request = parseMessage(message);
  if (!request.is_object() || request.empty()) return jsonRpcError(nullptr, -32600, "Invalid request");
  auto method = request.find("method");
  if (method == request.end() || !method->is_string()) {
    return jsonRpcError(nullptr, -32600, "Invalid request");
  }
  const std::string name = method->get<std::string>();
  auto idMember = request.find("id");
  const bool hasId = idMember != request.end();
  const json id = hasId ? *idMember : json(nullptr);
  auto paramsMember = request.find("params");
  const json params =
      paramsMember != request.end() && paramsMember->is_object() ? *paramsMember : json::object();

  if (name == "initialize") return reply(id, initializeResult());
  if (name == "notifications/initialized") return std::nullopt;
  if (name == "tools/list") return reply(id, json{{"tools", ToolCatalogue::toolDefinitions()}});
  if (name == "tools/call") {
    auto toolName = params.find("name");
    auto arguments = params.find("arguments");
    std::string tool = toolName != params.end() && toolName->is_string() ? toolName->get<std::string>()
                                                                         : std::string();
    json args = arguments != params.end() && arguments->is_object() ? *arguments : json::object();
    return reply(id, toolHandler_->handleToolCall(tool, args));
  }
  if (name == "ping") return reply(id, json::object());
  // JSON-RPC forbids answering a notification; clients treat such a reply as an error.
  if (!hasId && startsWith(name, "notifications/")) return std::nullopt;
  return jsonRpcError(id, -32601, "Method not found: " + name);
}

std::optional<json> MCPServer::process(std::string_view message) {
  try {
    return handleMessage(message);
  } catch (const std::exception& error) {
    return jsonRpcError(nullptr, -32603, error.what());
  } catch (...) {
    return jsonRpcError(nullptr, -32603, "The message could not be read.");
  }
}

std::string MCPServer::serialize(const json& reply) {
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool MCPServer::send(int outputFd, const json& reply) {
  std::string line;
  try {
    line = serialize(reply);
  } catch (const std::exception& error) {
    Log::line(QStringLiteral("Failed to serialize response: ") + QString::fromUtf8(error.what()));
    return true;
  }
  line += '\n';
  return writeAll(outputFd, line);
}

void MCPServer::run() { run(STDIN_FILENO, STDOUT_FILENO); }

void MCPServer::run(int inputFd, int outputFd) {
  // A reader that closes its end must not kill the process: the write fails and the loop ends.
  std::signal(SIGPIPE, SIG_IGN);

  std::string buffer;
  size_t scanned = 0;  // bytes of `buffer` known to hold no line feed
  bool atEnd = false;
  for (;;) {
    size_t newline = buffer.find('\n', scanned);
    if (newline == std::string::npos) {
      if (atEnd) {
        if (buffer.empty()) return;
        newline = buffer.size();  // the last line may lack its line feed
      } else {
        scanned = buffer.size();
        if (!readMore(inputFd, buffer)) atEnd = true;
        continue;
      }
    }
    std::string_view line(buffer.data(), newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    bool readerGone = false;
    if (!line.empty()) {
      std::optional<json> answer = process(line);
      if (answer) readerGone = !send(outputFd, *answer);
    }
    buffer.erase(0, std::min(newline + 1, buffer.size()));
    scanned = 0;
    if (readerGone) return;
  }
}

}  // namespace vm
