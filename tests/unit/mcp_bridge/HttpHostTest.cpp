// The loopback host byte for byte: status lines, headers and bodies for health, origins,
// tokens, paths, lengths, notifications and unreadable bodies.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "HostFixture.h"
#include "RawSocket.h"

using namespace bridge_test;
using nlohmann::json;

namespace {

// Sends raw request text to a running host and compares what comes back, often as one whole
// string, so header order and lengths count as much as the status. The fixture starts a host
// before each test. exchange() then opens a fresh connection for one request and reads until the
// end, while the tests about half-sent requests and overlapping traffic drive a RawSocket
// themselves. Ping replies are compared as text, so the order of their JSON keys matters too.
const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string kPingReply = R"({"id":1,"jsonrpc":"2.0","result":{}})";
// Ends with its own line break, so a row can append further header lines directly, as the
// foreign-origin row does with its Origin.
const std::string kAuth = "Authorization: Bearer " + kToken + "\r\n";

struct Exchange {
  const char* name;
  std::string request;
  std::string response;
};

class HttpHost : public HostFixture {
 protected:
  void SetUp() override { startHost(); }

  // One connection per request. Reading to the end relies on the host closing after its reply; if
  // it does not do so in time, the placeholder text comes back, which equals no expected response
  // and so fails the comparison.
  std::string exchange(const std::string& request) {
    RawSocket socket(port_);
    EXPECT_TRUE(socket.connected());
    socket.send(request);
    return socket.readToEnd().value_or("<no answer in time>");
  }
};

TEST_F(HttpHost, AnswersEachRequestExactly) {
  const std::string ok = httpResponse("200 OK", "application/json", kPingReply);
  const std::string unauthorized = httpResponse("401 Unauthorized", "text/plain", "Unauthorized");
  const std::string notFound = httpResponse("404 Not Found", "text/plain", "Not Found");
  const std::string forbidden = httpResponse("403 Forbidden", "text/plain", "Forbidden origin");
  const std::string badRequest = httpResponse("400 Bad Request", "text/plain", "Bad Request");
  // The host runs inside the test process, so the pid it reports is the test's own.
  const std::string health = httpResponse("200 OK", "application/json", R"({"ok":true,"server":"glimmerpad","pid":)" + std::to_string(::getpid()) + "}");
  // Several rows fix the order of the checks. A foreign origin is refused even with the right
  // token, GET /mcp gets 405 and POST /health gets 404 although neither carries a token, and the
  // query string counts as part of the path, so /mcp?session=1 is not found.
  const std::vector<Exchange> table = {
      {"health without headers", "GET /health HTTP/1.1\r\n\r\n", health},
      {"health from a foreign origin", "GET /health HTTP/1.1\r\nOrigin: https://evil.example\r\n\r\n", forbidden},
      {"health from localhost with a port", "GET /health HTTP/1.1\r\nOrigin: http://localhost:3000\r\n\r\n", health},
      {"health from [::1]", "GET /health HTTP/1.1\r\nOrigin: http://[::1]:8080\r\n\r\n", health},
      {"origin in capitals", "GET /health HTTP/1.1\r\nOrigin: http://LOCALHOST\r\n\r\n", forbidden},
      {"origin null", "GET /health HTTP/1.1\r\nOrigin: null\r\n\r\n", forbidden},
      {"file origin without host", "GET /health HTTP/1.1\r\nOrigin: file://\r\n\r\n", forbidden},
      {"foreign origin with the right token", post("/mcp", kAuth + "Origin: http://example.com\r\n", kPing), forbidden},
      {"empty origin passes", "GET /health HTTP/1.1\r\nOrigin: \r\n\r\n", health},
      {"no token", post("/mcp", "", kPing), unauthorized},
      {"scheme in small letters", post("/mcp", "authorization: bearer " + kToken + "\r\n", kPing), ok},
      {"token followed by blanks", post("/mcp", "Authorization: Bearer " + kToken + "   \r\n", kPing), ok},
      {"token one character short", post("/mcp", "Authorization: Bearer " + kToken.substr(1) + "\r\n", kPing), unauthorized},
      {"other scheme", post("/mcp", "Authorization: Basic " + kToken + "\r\n", kPing), unauthorized},
      {"scheme without token", post("/mcp", "Authorization: Bearer \r\n", kPing), unauthorized},
      {"GET /mcp: no event stream here", "GET /mcp HTTP/1.1\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain\r\nContent-Length: 18\r\nAllow: POST\r\n"
       "Connection: close\r\n\r\nMethod Not Allowed"},
      {"query string", post("/mcp?session=1", kAuth, kPing), notFound},
      {"path in capitals", post("/MCP", kAuth, kPing), notFound},
      {"preflight", "OPTIONS /mcp HTTP/1.1\r\nOrigin: http://localhost\r\n\r\n", notFound},
      {"POST /health", post("/health", "", ""), notFound},
      {"other path", "GET / HTTP/1.1\r\n\r\n", notFound},
      {"method in small letters", "get /health HTTP/1.1\r\n\r\n", notFound},
      {"notification", post("/mcp", kAuth, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
       httpResponse("202 Accepted", "text/plain", "")},
      {"length that is not a number: the body's end is unknown",
       "POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: ten\r\n\r\n" + kPing, badRequest},
      {"negative length", "POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: -5\r\n\r\n" + kPing, badRequest},
      {"length beyond 64 bits", "POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: 99999999999999999999999\r\n\r\n" + kPing,
       badRequest},
  };
  for (const Exchange& row : table) {
    EXPECT_EQ(exchange(row.request), row.response) << row.name;
  }
}

// A body the server cannot parse is still a successful HTTP exchange: status 200, with the failure
// inside the JSON-RPC reply.
TEST_F(HttpHost, UnreadableBodiesGetTheServersErrorReply) {
  const std::vector<std::pair<const char*, std::string>> bodies = {
      {"not JSON", "this is not json"},
      {"not UTF-8", std::string("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"x\":\"\xff\xfe\"}")},
  };
  for (const auto& [name, body] : bodies) {
    std::string response = exchange(post("/mcp", kAuth, body));
    // This has to stop the test: a refusal would carry plain text, on which json::parse throws.
    ASSERT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n")) << name << response;
    json reply = json::parse(response.substr(response.find("\r\n\r\n") + 4));
    EXPECT_EQ(reply["error"]["code"], -32603) << name;
    // The second body does spell out id 1, but since it does not parse as a whole, the reply's id
    // is null there as well.
    EXPECT_EQ(reply["id"], nullptr) << name;
  }
}

// The last two rows end their head properly and still get no reply at first; the 400 comes only
// once the peer has finished.
TEST_F(HttpHost, RequestsThatNeverCompleteGetBadRequestOnceThePeerFinishes) {
  const std::string badRequest = httpResponse("400 Bad Request", "text/plain", "Bad Request");
  const std::vector<std::pair<const char*, std::string>> table = {
      {"body shorter than announced", "POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: 500\r\n\r\n" + kPing},
      {"head never ends", "GET /health HTTP/1.1\r\nX-A: b\r\n"},
      {"not an HTTP request line", "HELLO\r\n\r\n"},
      {"head not UTF-8", "GET /health HTTP/1.1\r\nX: \xc3\x28\r\n\r\n"},
  };
  for (const auto& [name, request] : table) {
    RawSocket socket(port_);
    socket.send(request);
    EXPECT_FALSE(socket.somethingArrived()) << name << ": the host waits for more";
    // Closes only the sending direction, so the answer can still be read on the same socket.
    socket.finishSending();
    EXPECT_EQ(socket.readToEnd(), badRequest) << name;
  }
}

// The limit is the body's (a message of 8 MiB, as served in-process), besides its head.
TEST_F(HttpHost, ReadsABodyOfExactlyEightMebibytesAndRefusesOneByteMore) {
  // Reading 8 MiB takes seconds under ThreadSanitizer on a busy machine: a host of its own, whose
  // time for a request no such machine reaches.
  host_.reset();
  startHost({}, std::chrono::seconds(300));
  constexpr size_t kLimit = 8 * 1024 * 1024;
  // Blanks after a JSON value are legal, so 40 bytes of ping and 8,388,568 spaces make a body of
  // exactly 8,388,608 bytes that still means the same ping. The extra blank further down therefore
  // changes nothing but the size.
  const std::string atLimit = kPing + std::string(kLimit - kPing.size(), ' ');
  EXPECT_EQ(exchange(post("/mcp", kAuth, atLimit)), httpResponse("200 OK", "application/json", kPingReply));
  const std::string tooLarge = httpResponse("413 Payload Too Large", "text/plain", "Payload Too Large");
  EXPECT_EQ(exchange(post("/mcp", kAuth, atLimit + " ")), tooLarge);
}

TEST_F(HttpHost, TooLargeReachesAClientThatIsStillSending) {
  // Announces 64 MiB and sends 12 MiB: the host answers after 8 MiB, and the answer must not be
  // lost to a reset caused by the bytes it did not read.
  RawSocket socket(port_);
  // Sending needs its own thread: if the host stops reading, send() may block on full buffers, and
  // the main thread must be free to collect the answer meanwhile.
  std::thread sender([&] {
    socket.send("POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: 67108864\r\n\r\n");
    std::string chunk(1 << 20, ' ');
    for (int i = 0; i < 12; ++i) {
      // A failed send only ends the loop, as the host may already have closed; the test judges the
      // answer alone.
      if (!socket.send(chunk)) break;
    }
  });
  std::optional<std::string> response = socket.readToEnd();
  // The thread uses the socket by reference, so it is joined before any check and before the
  // socket goes away.
  sender.join();
  EXPECT_EQ(response, httpResponse("413 Payload Too Large", "text/plain", "Payload Too Large"));
}

TEST_F(HttpHost, RepliesCarryTheServersJsonWithoutALineFeed) {
  std::string response = exchange(post("/mcp", kAuth, R"({"jsonrpc":"2.0","id":"t","method":"tools/list"})"));
  std::string body = response.substr(response.find("\r\n\r\n") + 4);
  EXPECT_NE(body.back(), '\n');
  json reply = json::parse(body);
  EXPECT_EQ(reply["id"], "t");
  // Pins the number of tools the server lists, so adding or removing one means changing this
  // figure.
  EXPECT_EQ(reply["result"]["tools"].size(), 14u);
  EXPECT_NE(response.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
}

// The id has 30 digits, far beyond 64 bits. Parsed as a number it would become a rounded double,
// so the reply is compared as text, where losing a single digit shows.
TEST_F(HttpHost, EchoesTheIdAsWritten) {
  std::string response =
      exchange(post("/mcp", kAuth, R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"})"));
  EXPECT_EQ(response.substr(response.find("\r\n\r\n") + 4),
            R"({"id":123456789012345678901234567890,"jsonrpc":"2.0","result":{}})");
}

}  // namespace
