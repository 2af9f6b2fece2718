// The host's pure rules: origin hosts, the bearer header, and Content-Length values.
#include <gtest/gtest.h>

#include "agent/MCPAuth.h"
#include "agent/MCPHTTPRequest.h"

namespace {

TEST(MCPAuth, HostOfAnOrigin) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> table = {
      {"http://localhost:3000", "localhost"},
      {"https://127.0.0.1", "127.0.0.1"},
      {"http://[::1]:8080", "::1"},
      {"localhost", "localhost"},
      {"http://user@localhost/path", "localhost"},
      {"http://a@b@127.0.0.1:1", "127.0.0.1"},
      {"http://[::1", std::nullopt},
      {"file://", std::nullopt},
      {"http://:80", std::nullopt},
      {"null", "null"},
  };
  for (const auto& [origin, host] : table) EXPECT_EQ(vm::MCPAuth::host(origin), host) << origin;
  EXPECT_TRUE(vm::MCPAuth::isAllowedOrigin("http://[::1]"));
  // Both names start with a loopback host but belong to other domains, so the host has to match as
  // a whole and not by prefix.
  EXPECT_FALSE(vm::MCPAuth::isAllowedOrigin("http://localhost.evil.example"));
  EXPECT_FALSE(vm::MCPAuth::isAllowedOrigin("http://127.0.0.1.nip.io"));
}

TEST(MCPAuth, BearerHeader) {
  const std::string token = "0123abcd";
  // The scheme matches in either case, the token only exactly: one character less, one more or a
  // capital D refuses. Extra spaces around the parts are tolerated, yet a tab does not separate
  // scheme from token.
  const std::vector<std::pair<std::optional<std::string>, bool>> table = {
      {"Bearer 0123abcd", true},
      {"bearer 0123abcd", true},
      {"BEARER 0123abcd\t ", true},
      {" Bearer  0123abcd", true},
      {std::nullopt, false},
      {"Bearer", false},
      {"Bearer ", false},
      {"Bearer 0123abc", false},
      {"Bearer 0123abcde", false},
      {"Bearer 0123abcD", false},
      {"Bearer\t0123abcd", false},
      {"Token 0123abcd", false},
      {"Bearer 0123 abcd", false},
  };
  for (const auto& [header, allowed] : table) {
    EXPECT_EQ(vm::MCPAuth::isAuthorized(header, token), allowed) << header.value_or("<none>");
  }
  // Merely comparing the empty rest of "Bearer " with an empty token would find them equal, so
  // emptiness has to refuse by itself.
  EXPECT_FALSE(vm::MCPAuth::isAuthorized("Bearer ", "")) << "an empty expected token refuses";
  EXPECT_FALSE(vm::MCPAuth::isAuthorized("Bearer x", ""));
}

TEST(MCPHTTPRequest, ContentLengthValues) {
  // The whole text must be a number. A sign is accepted and -3 comes back as -3, so ruling out
  // negative lengths is left to the caller. One past the largest long long gives nothing instead
  // of wrapping or clamping.
  const std::vector<std::pair<std::string, std::optional<long long>>> table = {
      {"12", 12},
      {"+5", 5},
      {"-3", -3},
      {"007", 7},
      {"", std::nullopt},
      {"+", std::nullopt},
      {" 5", std::nullopt},
      {"1a", std::nullopt},
      {"1.0", std::nullopt},
      {"9223372036854775807", 9223372036854775807LL},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", std::numeric_limits<long long>::min()},
      {"99999999999999999999999999", std::nullopt},
  };
  for (const auto& [text, value] : table) {
    EXPECT_EQ(vm::MCPHTTPRequest::parseContentLength(text), value) << text;
  }
}

TEST(MCPHTTPRequest, HeadersAreLowerCasedTrimmedAndTheLaterWins) {
  auto request = vm::MCPHTTPRequest::parse(
      "POST  /mcp?x  HTTP/1.1 extra\r\nX-One: \t a b \t\r\nno colon here\r\nx-one: second\r\nAuthorization:Bearer t\r\n\r\nbody\r\n\r\nmore");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->path, "/mcp?x");
  EXPECT_EQ(request->header("X-ONE"), "second");
  EXPECT_EQ(request->header("authorization"), "Bearer t");
  // Two, because both spellings of X-One share one entry and the line without a colon adds none.
  EXPECT_EQ(request->headers.size(), 2u);
  EXPECT_EQ(request->body, "body\r\n\r\nmore") << "the body is everything after the head";
  // Refused in turn: a head with no blank line to end it, a request line with no version, and a
  // protocol that is not HTTP.
  EXPECT_FALSE(vm::MCPHTTPRequest::parse("GET /health HTTP/1.1\r\n"));
  EXPECT_FALSE(vm::MCPHTTPRequest::parse("GET /health\r\n\r\n"));
  EXPECT_FALSE(vm::MCPHTTPRequest::parse("GET /health SPDY/3\r\n\r\n"));
}

}  // namespace
