#pragma once
// One HTTP/1.1 request as the loopback host reads it off a connection: the request line, the
// headers (names lower-cased, a later duplicate replacing an earlier one) and every byte after
// the blank line that ends the head.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

struct MCPHTTPRequest {
  std::string method;  // as sent, e.g. "POST"
  std::string path;    // the request target exactly as sent, query included
  std::map<std::string, std::string> headers;
  std::string body;

  // Nothing while the head is incomplete, is not UTF-8, or its first line is not an HTTP
  // request line.
  static std::optional<MCPHTTPRequest> parse(std::string_view bytes);

  // The steps of parse(), for a reader that takes the head line by line as it arrives (each
  // line without its CRLF). False when the line is not UTF-8 or not an HTTP request line.
  bool takeRequestLine(std::string_view line);
  // A header line: stored by lower-cased name (a later one replaces an earlier one); lines
  // without a colon are ignored. False when the line is not UTF-8. The stored name, if any.
  bool takeHeaderLine(std::string_view line, std::string* name = nullptr);
  // Looks the name up in lower case.
  std::optional<std::string> header(std::string_view name) const;

  // A decimal integer with an optional sign and nothing else; nothing for any other text,
  // and for a number that does not fit in 64 bits.
  static std::optional<long long> parseContentLength(std::string_view text);
};

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

}  // namespace vm
