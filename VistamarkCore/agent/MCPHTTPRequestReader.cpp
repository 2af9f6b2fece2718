#include "agent/MCPHTTPRequestReader.h"

#include <algorithm>
#include <cctype>
#include <unistd.h>

#include "agent/MCPAuth.h"

namespace vm {
namespace {

// What "GET /health" answers: the application's own identity, so that a launcher counts a
// host as the application only when the process its endpoint record names answers.
const std::string& healthBody() {
  static const std::string body =
      R"({"ok":true,"server":"glimmerpad","pid":)" + std::to_string(::getpid()) + "}";
  return body;
}

std::string lowerTrimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  const size_t start = text.find_first_not_of(" \t");
  text.erase(0, start == std::string::npos ? text.size() : start);
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool originAllowed(const MCPHTTPRequest& request) {
  std::optional<std::string> origin = request.header("origin");
  return !origin || origin->empty() || MCPAuth::isAllowedOrigin(*origin);
}

const char kForbiddenHost[] = "Forbidden host";

bool isMcpPost(const MCPHTTPRequest& request) { return request.method == "POST" && request.path == "/mcp"; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

MCPHTTPRequestReader::MCPHTTPRequestReader(std::string token, size_t maxBodyBytes, int port)
    : token_(std::move(token)), maxBodyBytes_(maxBodyBytes), port_(port) {}

bool MCPHTTPRequestReader::isOwnHost(std::string_view host, int port) {
  const std::string name = lowerTrimmed(std::string(host));
  const std::string suffix = ":" + std::to_string(port);
  for (const char* own : {"127.0.0.1", "localhost", "[::1]"}) {
    if (name == own + suffix) return true;
  }
  return false;
}

MCPHTTPRequestReader::Outcome MCPHTTPRequestReader::answer(int status, const char* contentType, std::string body) {
  Outcome outcome;
  outcome.kind = Outcome::Kind::answer;
  outcome.status = status;
  outcome.contentType = contentType;
  outcome.body = std::move(body);
  return outcome;
}

MCPHTTPRequestReader::Outcome MCPHTTPRequestReader::peerFinished() {
  return answer(400, "text/plain", "Bad Request");
}

MCPHTTPRequestReader::Outcome MCPHTTPRequestReader::take(std::string_view bytes) {
  if (answered_) return {};
  Outcome outcome;
  if (headUnreadable_) {
    // Nothing of it is kept; only its size is watched.
    headBytes_ += bytes.size();
    if (headBytes_ > kMaxHeadBytes + maxBodyBytes_) outcome = answer(413, "text/plain", "Payload Too Large");
  } else {
    buffer_.append(bytes);
    if (!headDone_ && !takeHeadLines(outcome)) {
      // answered, or waiting for more of the head
    } else if (headDone_ && !headUnreadable_) {
      const bool invite = outcome.sendContinue;
      if (outcome.kind == Outcome::Kind::needMore) outcome = takeBodyBytes();
      outcome.sendContinue = invite && outcome.kind == Outcome::Kind::needMore;
    }
  }
  if (outcome.kind != Outcome::Kind::needMore) answered_ = true;
  return outcome;
}

// Takes every complete line of the head. False while the head is incomplete or once the
// request has been answered (`outcome` says which); true when the head has ended and the body
// is to be read.
bool MCPHTTPRequestReader::takeHeadLines(Outcome& outcome) {
  size_t start = 0;
  for (;;) {
    // What an earlier read left unfinished has been searched already (all but a last CR): a
    // line arriving a byte at a time is scanned once, not once per byte.
    const size_t end = buffer_.find("\r\n", std::max(start, unscannedFrom_));
    unscannedFrom_ = 0;
    if (end == std::string::npos) break;
    const std::string_view line(buffer_.data() + start, end - start);
    headBytes_ += end - start + 2;
    start = end + 2;
    if (headBytes_ > kMaxHeadBytes) {
      outcome = answer(413, "text/plain", "Payload Too Large");
      return false;
    }
    if (!requestLineTaken_) {
      requestLineTaken_ = true;
      if (!request_.takeRequestLine(line)) return unreadableHead();
      continue;
    }
    if (line.empty()) {
      headDone_ = true;
      buffer_.erase(0, start);
      outcome = route();
      return outcome.kind == Outcome::Kind::needMore;
    }
    std::string name;
    if (!request_.takeHeaderLine(line, &name)) return unreadableHead();
    if (name == "origin" && !originAllowed(request_)) {
      outcome = answer(403, "text/plain", "Forbidden origin");
      return false;
    }
    if (name == "host" && !isOwnHost(*request_.header("host"), port_)) {
      outcome = answer(403, "text/plain", kForbiddenHost);
      return false;
    }
    if (name == "authorization" && isMcpPost(request_) &&
        !MCPAuth::isAuthorized(request_.header("authorization"), token_)) {
      outcome = answer(401, "text/plain", "Unauthorized");
      return false;
    }
  }
  buffer_.erase(0, start);
  unscannedFrom_ = buffer_.empty() ? 0 : buffer_.size() - 1;
  if (headBytes_ + buffer_.size() > kMaxHeadBytes) outcome = answer(413, "text/plain", "Payload Too Large");
  return false;
}

bool MCPHTTPRequestReader::unreadableHead() {
  headUnreadable_ = true;
  headDone_ = true;
  headBytes_ += buffer_.size();
  std::string().swap(buffer_);
  return false;
}

// The complete head: answered at once unless it is an authorised "POST /mcp", whose body is
// read next (needMore, with an invitation when the client waits for one).
MCPHTTPRequestReader::Outcome MCPHTTPRequestReader::route() {
  if (!originAllowed(request_)) return answer(403, "text/plain", "Forbidden origin");
  // Every HTTP/1.1 client names the host it meant; a request that names none is malformed.
  std::optional<std::string> host = request_.header("host");
  if (!host) return answer(400, "text/plain", "Bad Request");
  if (!isOwnHost(*host, port_)) return answer(403, "text/plain", kForbiddenHost);
  if (request_.method == "GET" && request_.path == "/health") return answer(200, "application/json", healthBody());
  // MCP clients open an event stream with GET; 405 tells them this host has none.
  if (request_.path == "/mcp" && request_.method == "GET") return answer(405, "text/plain", "Method Not Allowed");
  if (!isMcpPost(request_)) return answer(404, "text/plain", "Not Found");
  if (!MCPAuth::isAuthorized(request_.header("authorization"), token_)) return answer(401, "text/plain", "Unauthorized");
  if (std::optional<std::string> encoding = request_.header("transfer-encoding")) {
    if (lowerTrimmed(*encoding) != "chunked") return answer(400, "text/plain", "Bad Request");
    framing_ = Framing::chunked;
  } else {
    // The body is exactly this many bytes: a missing, signed, negative or malformed length
    // leaves its end unknown.
    std::optional<std::string> value = request_.header("content-length");
    std::optional<long long> length = value ? MCPHTTPRequest::parseContentLength(*value) : std::nullopt;
    if (!length || value->empty() || !std::isdigit(static_cast<unsigned char>(value->front())))
      return answer(400, "text/plain", "Bad Request");
    contentLength_ = *length;
    if (contentLength_ > (long long)maxBodyBytes_) return answer(413, "text/plain", "Payload Too Large");
  }
  Outcome more;
  std::optional<std::string> expect = request_.header("expect");
  more.sendContinue = expect && lowerTrimmed(*expect) == "100-continue" && buffer_.empty();
  return more;
}

MCPHTTPRequestReader::Outcome MCPHTTPRequestReader::takeBodyBytes() {
  if (framing_ == Framing::length) {
    // Bytes past the announced length belong to no request: they are not read.
    const size_t wanted = size_t(contentLength_) - body_.size();
    body_.append(buffer_, 0, std::min(wanted, buffer_.size()));
    std::string().swap(buffer_);
  } else if (!takeChunks()) {
    return answer(400, "text/plain", "Bad Request");
  }
  if (body_.size() > maxBodyBytes_) return answer(413, "text/plain", "Payload Too Large");
  const bool complete = framing_ == Framing::chunked ? lastChunkSeen_ : contentLength_ == (long long)body_.size();
  if (!complete) return {};
  Outcome done;
  done.kind = Outcome::Kind::handle;
  return done;
}

// Decodes the chunks complete in the buffer (a size line in hexadecimal with optional
// extensions after ';', the data, CRLF; a last chunk of size 0, then trailer lines up to an
// empty line). False when the framing is broken.
bool MCPHTTPRequestReader::takeChunks() {
  size_t at = 0;
  while (!lastChunkSeen_) {
    const size_t lineEnd = buffer_.find("\r\n", std::max(at, at + unscannedFrom_));
    unscannedFrom_ = 0;
    // A size line over the cap is refused whether it arrives whole or in pieces (a piece may end
    // with the CR of a line just within it).
    if (lineEnd == std::string::npos) {
      if (buffer_.size() - at > kMaxChunkLineBytes + 1) return false;
      unscannedFrom_ = buffer_.size() > at ? buffer_.size() - at - 1 : 0;
      break;
    }
    if (lineEnd - at > kMaxChunkLineBytes) return false;
    std::string_view sizeText(buffer_.data() + at, lineEnd - at);
    sizeText = sizeText.substr(0, sizeText.find(';'));
    while (!sizeText.empty() && (sizeText.back() == ' ' || sizeText.back() == '\t')) sizeText.remove_suffix(1);
    if (sizeText.empty() || sizeText.size() > 8) return false;
    size_t size = 0;
    for (char digit : sizeText) {
      const int value = hexDigit(digit);
      if (value < 0) return false;
      size = size * 16 + size_t(value);
    }
    if (size == 0) {
      // No trailers: CRLF at once; else trailer lines up to an empty line.
      const bool bare = buffer_.size() >= lineEnd + 4 && buffer_.compare(lineEnd + 2, 2, "\r\n") == 0;
      const size_t end = bare ? lineEnd + 4 : buffer_.find("\r\n\r\n", std::max(lineEnd + 2, at + trailersScanned_));
      // Trailers are capped like a head, however the bytes came: while their end has not come,
      // it lies at most three bytes before the end of what has.
      const size_t least = end != std::string::npos ? end : std::max(buffer_.size(), lineEnd + 3) - 3;
      if (!bare && least - std::min(least, lineEnd) > kMaxHeadBytes) return false;
      if (!bare && end == std::string::npos) {
        // Searched up to its last three bytes, which may begin the end.
        trailersScanned_ = std::max(buffer_.size(), at + 3) - 3 - at;
        break;
      }
      lastChunkSeen_ = true;
      at = bare ? end : end + 4;
      break;
    }
    if (body_.size() + size > maxBodyBytes_) {
      body_.resize(maxBodyBytes_ + 1);  // reported as too large
      return true;
    }
    if (buffer_.size() < lineEnd + 2 + size + 2) break;
    if (buffer_.compare(lineEnd + 2 + size, 2, "\r\n") != 0) return false;
    body_.append(buffer_, lineEnd + 2, size);
    at = lineEnd + 2 + size + 2;
  }
  buffer_.erase(0, at);
  return true;
}

std::string MCPHTTPRequestReader::takeBody() {
  std::string body;
  body.swap(body_);
  return body;
}

}  // namespace vm
