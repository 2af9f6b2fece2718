/*
 * Turns raw bytes into a request in two ways that share the same line steps: parse() takes a whole
 * message at once, while a caller that gets bytes piecemeal can call takeRequestLine() once and
 * then takeHeaderLine() for each further line. Names are lower-cased both on storing and on
 * lookup, so header() finds them in any letter case.
 */
#include "agent/MCPHTTPRequest.h"

#include <QStringDecoder>

#include <cctype>
#include <limits>
#include <vector>

namespace vm {
namespace {

std::string_view trimBlanksAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  // Checked in place: replies carry images as base64, and decoding them to text would double them.
  return QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8();
}

std::optional<MCPHTTPRequest> MCPHTTPRequest::parse(std::string_view bytes) {
  const size_t headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string_view::npos) return std::nullopt;
  const std::string_view head = bytes.substr(0, headEnd);

  MCPHTTPRequest request;
  bool first = true;
  for (size_t start = 0;;) {
    const size_t end = head.find("\r\n", start);
    // The head excludes the blank line, so its last line has no CRLF after it: npos then serves as
    // the length and takes the rest.
    const std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
    if (!(first ? request.takeRequestLine(line) : request.takeHeaderLine(line))) return std::nullopt;
    first = false;
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  // Content-Length is not consulted: the body is whatever follows the head, even if more is still
  // to come.
  request.body = std::string(bytes.substr(headEnd + 4));
  return request;
}

bool MCPHTTPRequest::takeRequestLine(std::string_view line) {
  if (!isValidUtf8(line)) return false;
  std::vector<std::string_view> pieces;
  for (size_t start = 0; start <= line.size();) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    // Runs of blanks yield no empty pieces, and pieces past the third are ignored: "GET  /a
    // HTTP/1.1 x" passes with path "/a".
    if (end > start) pieces.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  if (pieces.size() < 3 || !pieces[2].starts_with("HTTP/")) return false;
  method = std::string(pieces[0]);
  path = std::string(pieces[1]);
  return true;
}

bool MCPHTTPRequest::takeHeaderLine(std::string_view line, std::string* name) {
  if (!isValidUtf8(line)) return false;
  const size_t colon = line.find(':');
  // `name` stays untouched here, so a caller must pass an empty string for each line.
  if (line.empty() || colon == std::string_view::npos) return true;
  std::string key = lowerAscii(trimBlanksAndTabs(line.substr(0, colon)));
  headers[key] = std::string(trimBlanksAndTabs(line.substr(colon + 1)));
  if (name) *name = std::move(key);
  return true;
}

std::optional<std::string> MCPHTTPRequest::header(std::string_view name) const {
  auto found = headers.find(lowerAscii(name));
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

std::optional<long long> MCPHTTPRequest::parseContentLength(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulated as a negative number, so the most negative 64-bit value fits too.
  long long value = 0;
  constexpr long long kMin = std::numeric_limits<long long>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // The division rounds toward zero, which makes this bound the smallest value with room for the
    // digit: at -922337203685477580 an 8 is accepted and a 9 refused.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // Its positive counterpart is one more than a long long holds, so negating it would overflow.
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

}  // namespace vm
