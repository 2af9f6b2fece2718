// The host's request reader on the edges of framing and naming: the body is exactly its
// Content-Length, a length that leaves the end unknown is refused, only the host's own loopback
// names reach it, and every request gets the same answer whole and fed one byte at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/MCPHTTPRequestReader.h"

namespace {

using Reader = vm::MCPHTTPRequestReader;
using Kind = Reader::Outcome::Kind;

// Feeds request bytes straight into the reader, with no socket, and checks what it decides: wait
// for more, answer with a status, or hand a body on. A Case holds a request and the expected
// decision; expectAll() runs it through decide() in two piece sizes and compares the resulting
// Decision. Each run builds a new reader, because a reader carries its progress from one piece to
// the next. The size caps are tested right at their edges.
constexpr int kPort = 47611;
const std::string kToken(64, 'a');
const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";  // 40 bytes
// The port here must match kPort. With another one the reader answers 403, and the rows built by
// postWith() would no longer test lengths or chunks.
const std::string kOwnHost = "Host: 127.0.0.1:47611\r\n";
const std::string kAuth = "Authorization: Bearer " + kToken + "\r\n";

struct Decision {
  Kind kind = Kind::needMore;
  int status = 0;
  std::string body;  // the message handed on, for `handle`
};

// Feeds `bytes` in pieces of `piece` bytes until the reader decides; then, when the peer has
// finished without a decision, what the host answers then.
Decision decide(const std::string& bytes, size_t piece, size_t maxBody = 1 << 20) {
  Reader reader(kToken, maxBody, kPort);
  Reader::Outcome outcome;
  // Stops at the first decision, so later bytes are never offered. `piece` must not be 0 for a
  // non-empty request, or the loop would not advance; the last piece may be shorter, since substr
  // clips it.
  for (size_t at = 0; at < bytes.size() && outcome.kind == Kind::needMore; at += piece) {
    outcome = reader.take(std::string_view(bytes).substr(at, piece));
  }
  if (outcome.kind == Kind::needMore) outcome = Reader::peerFinished();
  Decision decision{outcome.kind, outcome.status, {}};
  // The body is taken only after `handle`; for any other outcome it stays empty.
  if (outcome.kind == Kind::handle) decision.body = reader.takeBody();
  return decision;
}

// Supplies a valid host and token, leaving the framing headers to decide the outcome. Each line in
// `headers` must bring its own line break, because the one added here is the blank line that ends
// the head.
std::string postWith(const std::string& headers, const std::string& body) {
  return "POST /mcp HTTP/1.1\r\n" + kOwnHost + kAuth + headers + "\r\n" + body;
}

struct Case {
  const char* name;
  std::string request;
  Kind kind;
  int status;        // for `answer`
  std::string body;  // for `handle`
};

// Each case whole and byte by byte: one answer.
void expectAll(const std::vector<Case>& cases, size_t maxBody = 1 << 20) {
  for (const Case& c : cases) {
    // Single bytes split every line break, header name and number across calls, so a reader that
    // looked at only the latest piece would fail here.
    for (size_t piece : {c.request.size(), size_t(1)}) {
      const Decision d = decide(c.request, piece, maxBody);
      const std::string how = std::string(c.name) + (piece == 1 ? " (byte by byte)" : " (whole)");
      EXPECT_EQ(int(d.kind), int(c.kind)) << how;
      // Status and body are each compared only for the kind they belong to, so a case may leave
      // the other field at any value.
      if (c.kind == Kind::answer) {
        EXPECT_EQ(d.status, c.status) << how;
      }
      if (c.kind == Kind::handle) {
        EXPECT_EQ(d.body, c.body) << how;
      }
    }
  }
}

// With length 5 the message is just `{"jso`. With length 41 the 40 bytes leave the reader waiting
// until the peer finishes, hence 400. The 2,000,000 row exceeds the default limit of 1,048,576 and
// gets 413 with only 40 body bytes sent, so the announced figure decides. A number too big for 64
// bits counts as unreadable: 400, not 413.
TEST(HttpRequestReader, TheBodyIsExactlyItsContentLengthAndAnUnknownEndIsRefused) {
  expectAll({
      {"length of the body", postWith("Content-Length: 40\r\n", kPing), Kind::handle, 0, kPing},
      {"length 5 takes five bytes", postWith("Content-Length: 5\r\n", kPing), Kind::handle, 0, kPing.substr(0, 5)},
      {"length 0 takes none", postWith("Content-Length: 0\r\n", kPing), Kind::handle, 0, ""},
      {"bytes after the body are not read", postWith("Content-Length: 40\r\n", kPing + "GET / HTTP/1.1\r\n"),
       Kind::handle, 0, kPing},
      {"a body shorter than its length, then the peer finishes", postWith("Content-Length: 41\r\n", kPing),
       Kind::answer, 400, ""},
      {"negative length", postWith("Content-Length: -1\r\n", kPing), Kind::answer, 400, ""},
      {"no length and no chunks", postWith("", kPing), Kind::answer, 400, ""},
      {"a signed length", postWith("Content-Length: +40\r\n", kPing), Kind::answer, 400, ""},
      {"letters", postWith("Content-Length: forty\r\n", kPing), Kind::answer, 400, ""},
      {"an empty length", postWith("Content-Length:\r\n", kPing), Kind::answer, 400, ""},
      {"two lengths in one line", postWith("Content-Length: 40, 40\r\n", kPing), Kind::answer, 400, ""},
      {"a length beyond 64 bits", postWith("Content-Length: 99999999999999999999\r\n", kPing), Kind::answer, 400, ""},
      {"a length over the limit", postWith("Content-Length: 2000000\r\n", kPing), Kind::answer, 413, ""},
  });
}

TEST(HttpRequestReader, OnlyTheHostsOwnLoopbackNamesAreServedOnEveryPath) {
  struct HostCase {
    const char* hostLine;  // "" for none
    int healthStatus;      // what GET /health gets; the other paths are refused alike when 403/400
  };
  // The port must be present and right, and letter case in the name does not matter. An empty Host
  // is a wrong name (403), while a missing one is a malformed request (400). A second, foreign
  // Host line spoils a good first one.
  const std::vector<HostCase> hosts = {
      {"Host: 127.0.0.1:47611\r\n", 200},
      {"Host: localhost:47611\r\n", 200},
      {"Host: LocalHost:47611\r\n", 200},
      {"Host: [::1]:47611\r\n", 200},
      {"Host: 127.0.0.1\r\n", 403},
      {"Host: localhost:47612\r\n", 403},
      {"Host: evil.example:47611\r\n", 403},
      {"Host: localhost.evil.example:47611\r\n", 403},
      {"Host: 127.0.0.2:47611\r\n", 403},
      {"Host:\r\n", 403},
      {"Host: 127.0.0.1:47611\r\nHost: evil.example:47611\r\n", 403},
      {"", 400},
  };
  for (const HostCase& host : hosts) {
    const bool own = host.healthStatus == 200;
    // A refused host gets the same status on all three requests, even for an unknown path or with
    // the right token, so the host check comes before both.
    std::vector<Case> cases = {
        {"GET /health", "GET /health HTTP/1.1\r\n" + std::string(host.hostLine) + "\r\n", Kind::answer,
         host.healthStatus, ""},
        {"GET /elsewhere", "GET /elsewhere HTTP/1.1\r\n" + std::string(host.hostLine) + "\r\n", Kind::answer,
         own ? 404 : host.healthStatus, ""},
        {"POST /mcp with the token",
         "POST /mcp HTTP/1.1\r\n" + std::string(host.hostLine) + kAuth + "Content-Length: 40\r\n\r\n" + kPing,
         own ? Kind::handle : Kind::answer, own ? 0 : host.healthStatus, kPing},
    };
    for (Case& c : cases) {
      // The case names repeat for every host, so the trace tells which Host line failed.
      SCOPED_TRACE(host.hostLine);
      expectAll({c});
    }
  }
}

TEST(HttpRequestReader, ChunkExtensionsGetOneAnswerHoweverTheyArrive) {
  // Chunk sizes are hexadecimal: the 28 in the size lines is 40, the length of kPing. The
  // zero-size chunk and the blank line after it end the body.
  auto chunked = [](const std::string& sizeLine) {
    return postWith("Transfer-Encoding: chunked\r\n", sizeLine + "\r\n" + kPing + "\r\n0\r\n\r\n");
  };
  // The cap covers the size line without its line break: "28;" takes 3 bytes, so most - 3 more
  // fill it exactly and most - 2 go one over. For trailers the line break counts: "X: " is 3 bytes
  // and the break 2, so kMaxHeadBytes - 5 letters reach the cap exactly.
  const size_t most = Reader::kMaxChunkLineBytes;
  expectAll({
      {"a 2,000-byte extension", chunked("28;" + std::string(2000, 'x')), Kind::handle, 0, kPing},
      {"a size line just within the cap", chunked("28;" + std::string(most - 3, 'x')), Kind::handle, 0, kPing},
      {"a size line one byte over", chunked("28;" + std::string(most - 2, 'x')), Kind::answer, 400, ""},
      {"a 10,000-byte extension", chunked("28;" + std::string(10000, 'x')), Kind::answer, 400, ""},
      {"trailers just within the cap",
       postWith("Transfer-Encoding: chunked\r\n",
                "28\r\n" + kPing + "\r\n0\r\nX: " + std::string(Reader::kMaxHeadBytes - 5, 'y') + "\r\n\r\n"),
       Kind::handle, 0, kPing},
      {"trailers one byte over",
       postWith("Transfer-Encoding: chunked\r\n",
                "28\r\n" + kPing + "\r\n0\r\nX: " + std::string(Reader::kMaxHeadBytes - 4, 'y') + "\r\n\r\n"),
       Kind::answer, 400, ""},
  });
}

}  // namespace
