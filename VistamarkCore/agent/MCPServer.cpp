#include "agent/MCPServer.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include "agent/ToolCatalogue.h"
#include "agent/ToolHandler.h"
#include "core/JsonReading.h"
#include "core/Log.h"

namespace vm {
namespace {

using nlohmann::json;

const char* const kInstructions =
    "Glimmerpad lets an AI agent see the screen and draw on it.\n"
    "\n"
    "COORDINATES. Capture tools return an image plus its size; the size is the **pixel** raster "
    "you actually see (on this system the scale is the display's device pixel ratio, normally 1×: "
    "one pixel per logical point; a display scaled to 2× gives 2× the logical points). When you place annotations with "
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
  json value = parseLimitedJson(message);
  // Like a reader without its fragments option: only an object or an array at the top.
  if (!value.is_object() && !value.is_array()) {
    throw std::runtime_error("JSON text did not start with array or object.");
  }
  return value;
}

// ---- the id as the message wrote it ----
// A scan of the top-level object that only finds where values begin and end; it runs on text
// the JSON reader has accepted, and its result is used only when it reads back as the id.

size_t skipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

// Past the closing quote of the string that starts at `i`; npos when it never closes.
size_t stringEnd(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Past the value that starts at `i` (nested values are matched without recursion).
size_t valueEnd(std::string_view s, size_t i) {
  if (i >= s.size()) return std::string_view::npos;
  if (s[i] == '"') return stringEnd(s, i);
  if (s[i] == '{' || s[i] == '[') {
    size_t depth = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '"') {
        i = stringEnd(s, i);
        if (i == std::string_view::npos) return i;
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
      ++i;
    }
    return std::string_view::npos;
  }
  while (i < s.size() && std::string_view(",}] \t\r\n").find(s[i]) == std::string_view::npos) ++i;
  return i;
}

bool isIdKey(std::string_view key) {
  if (key == "\"id\"") return true;
  if (key.find('\\') == std::string_view::npos) return false;
  try {
    return json::parse(key) == "id";  // written with escapes, such as "\u0069d"
  } catch (const std::exception&) {
    return false;
  }
}

// The text of the top-level "id" member (the last one, as the reader keeps the last).
std::optional<std::string_view> idText(std::string_view message) {
  constexpr size_t npos = std::string_view::npos;
  size_t i = skipBlanks(message, 0);
  if (i >= message.size() || message[i] != '{') return std::nullopt;
  std::optional<std::string_view> found;
  i = skipBlanks(message, i + 1);
  while (i < message.size() && message[i] == '"') {
    const size_t keyEnd = stringEnd(message, i);
    if (keyEnd == npos) return std::nullopt;
    const bool isId = isIdKey(message.substr(i, keyEnd - i));
    i = skipBlanks(message, keyEnd);
    if (i >= message.size() || message[i] != ':') return std::nullopt;
    i = skipBlanks(message, i + 1);
    const size_t end = valueEnd(message, i);
    if (end == npos || end == i) return std::nullopt;
    if (isId) found = message.substr(i, end - i);
    i = skipBlanks(message, end);
    if (i >= message.size() || message[i] != ',') break;
    i = skipBlanks(message, i + 1);
  }
  return found;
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

// Reads what is there into `chunk`: the byte count, or 0 at end of input, on a read error and
// once `stopFd` is readable.
size_t readChunk(int fd, int stopFd, char* chunk, size_t size) {
  for (;;) {
    pollfd waiters[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(waiters, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (waiters[1].revents != 0) return 0;
    if (waiters[0].revents == 0) continue;
    ssize_t n = ::read(fd, chunk, size);
    if (n > 0) return size_t(n);
    if (n == 0) return 0;
    if (errno == EINTR || errno == EAGAIN) continue;
    return 0;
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

std::optional<std::string> MCPServer::replyText(std::string_view message) {
  std::optional<json> reply = process(message);
  if (!reply) return std::nullopt;
  try {
    return serialize(*reply, message);
  } catch (const std::exception& error) {
    Log::line(QStringLiteral("Failed to serialize response: ") + QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

json MCPServer::oversizedMessageReply() {
  return jsonRpcError(nullptr, -32603,
                      "The message is longer than " + std::to_string(kMaxMessageBytes) + " bytes.");
}

namespace {

// Whether every byte of `text` is printable ASCII other than '"' and '\\': such a string is
// written as it is. Eight bytes are checked at once (a reply's base64 is several hundred KiB).
bool isPlainText(const std::string& text) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  // Whether some byte of `word` is zero.
  const auto hasZeroByte = [](uint64_t word) { return ((word - kOnes) & ~word & kHighs) != 0; };
  const char* bytes = text.data();
  const size_t size = text.size();
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    // Below 0x80 each byte plus 0x60 reaches 0x80 exactly when it is 0x20 or more.
    if ((word & kHighs) != 0 || ((word + 0x60 * kOnes) & kHighs) != kHighs) return false;
    if (hasZeroByte(word ^ (0x7f * kOnes)) || hasZeroByte(word ^ ('"' * kOnes)) ||
        hasZeroByte(word ^ ('\\' * kOnes)))
      return false;
  }
  for (; i < size; ++i) {
    const char c = bytes[i];
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
  }
  return true;
}

// Appends `value` as dump(-1, ' ', false, replace) writes it. Strings of plain printable ASCII,
// which need no escape, are copied as they are: an image reply is one long base64 string, and
// checking it byte by byte as UTF-8 costs more than the rest of the line.
void appendCompact(std::string& out, const json& value) {
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        appendCompact(out, json(it.key()));
        out += ':';
        appendCompact(out, it.value());
      }
      out += '}';
      return;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& element : value) {
        if (!first) out += ',';
        first = false;
        appendCompact(out, element);
      }
      out += ']';
      return;
    }
    case json::value_t::string: {
      const std::string& text = value.get_ref<const std::string&>();
      if (isPlainText(text)) {
        out += '"';
        out += text;
        out += '"';
        return;
      }
      break;
    }
    default:
      break;
  }
  out += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string MCPServer::serialize(const json& reply) {
  std::string line;
  appendCompact(line, reply);
  return line;
}

std::string MCPServer::serialize(const json& reply, std::string_view request) {
  auto id = reply.is_object() ? reply.find("id") : reply.end();
  if (id == reply.end()) return serialize(reply);
  std::optional<std::string_view> text = idText(request);
  // Only the id the reply echoes, and only on one line.
  if (!text || text->find_first_of("\r\n") != std::string_view::npos) return serialize(reply);
  try {
    if (parseLimitedJson(*text) != *id) return serialize(reply);
  } catch (const std::exception&) {
    return serialize(reply);
  }
  // The members in the order serialize() writes them (sorted), the id as received.
  std::string line = "{";
  for (auto it = reply.begin(); it != reply.end(); ++it) {
    if (line.size() > 1) line += ',';
    line += json(it.key()).dump();
    line += ':';
    if (it.key() == "id") {
      line += *text;
    } else {
      appendCompact(line, it.value());
    }
  }
  line += '}';
  return line;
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

void MCPServer::run(int inputFd, int outputFd, int stopFd) {
  // A reader that closes its end must not kill the process: the write fails and the loop ends.
  std::signal(SIGPIPE, SIG_IGN);

  std::string line;        // the current line so far, never more than kMaxMessageBytes
  bool oversized = false;  // the current line passed the limit: the rest of it is dropped
  // Answers the finished line; false when the reader has gone.
  auto finishLine = [&]() {
    bool readerGone = false;
    if (oversized) {
      readerGone = !send(outputFd, oversizedMessageReply());
    } else {
      std::string_view text(line);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      if (!text.empty()) {
        std::optional<std::string> answer = replyText(text);
        if (answer) readerGone = !writeAll(outputFd, *answer + '\n');
      }
    }
    line.clear();
    oversized = false;
    return !readerGone;
  };

  std::vector<char> chunk(65536);
  for (size_t n; (n = readChunk(inputFd, stopFd, chunk.data(), chunk.size())) > 0;) {
    const char* p = chunk.data();
    const char* const end = p + n;
    while (p < end) {
      const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
      const char* stop = newline ? newline : end;
      if (!oversized) {
        if (line.size() + size_t(stop - p) > kMaxMessageBytes) {
          oversized = true;
          std::string().swap(line);  // give the memory back while the rest streams past
        } else {
          line.append(p, stop);
        }
      }
      if (!newline) break;
      if (!finishLine()) return;
      p = newline + 1;
    }
  }
  // The last line may lack its line feed.
  if (!line.empty() || oversized) finishLine();
}

}  // namespace vm
