// The host's edges as HTTP clients and local peers meet them: "Expect: 100-continue", the body's
// length, the Host a request names, chunked bodies, a head that never ends or floods, origin and token refused before the head ends,
// complete requests at the connection cap, a bounded set of named handler threads.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "HostFixture.h"
#include "RawSocket.h"
#include "TestEnvironment.h"
#include "platform/WorkerPool.h"

using namespace bridge_test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string kPingReply = R"({"id":1,"jsonrpc":"2.0","result":{}})";
const std::string kAuth = "Authorization: Bearer " + kToken + "\r\n";
const std::string kOk = httpResponse("200 OK", "application/json", kPingReply);
const std::string kBadRequest = httpResponse("400 Bad Request", "text/plain", "Bad Request");
const std::string kTooLarge = httpResponse("413 Payload Too Large", "text/plain", "Payload Too Large");
const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

class HttpHostEdges : public HostFixture {};

TEST_F(HttpHostEdges, ExpectContinueIsAnsweredAtOnceButOnlyAfterTheChecksPass) {
  startHost();
  const std::string head = "POST /mcp HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: " +
                           std::to_string(kPing.size()) + "\r\n";
  {
    RawSocket socket(port_);
    socket.send(head + kAuth + "\r\n");
    EXPECT_EQ(socket.readSome(kContinue.size()), kContinue) << "invited without the client's 1 s wait";
    socket.send(kPing);
    EXPECT_EQ(socket.readToEnd(), kOk);
  }
  {
    RawSocket socket(port_);
    socket.send(head + "Authorization: Bearer wrong\r\n\r\n");
    EXPECT_EQ(socket.readToEnd(), httpResponse("401 Unauthorized", "text/plain", "Unauthorized"))
        << "no invitation for a request that is refused";
  }
  {
    RawSocket socket(port_);
    socket.send(head + kAuth + "Origin: http://evil.example\r\n\r\n");
    EXPECT_EQ(socket.readToEnd(), httpResponse("403 Forbidden", "text/plain", "Forbidden origin"));
  }
}

TEST_F(HttpHostEdges, TheBodyIsItsContentLengthAndOnlyOwnHostNamesAreServed) {
  startHost();
  const std::string port = std::to_string(port_);
  const std::string forbiddenHost = httpResponse("403 Forbidden", "text/plain", "Forbidden host");
  auto withLength = [&](const std::string& length) {
    return "POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: " + length + "\r\n\r\n" + kPing;
  };
  // The server's reply to an unreadable message, not the ping's result.
  auto parseError = [](const std::string& response) {
    return response.starts_with("HTTP/1.1 200 OK") && response.find("parse error") != std::string::npos &&
           response.find("\"result\"") == std::string::npos;
  };
  struct Case {
    const char* name;
    std::string request;
    std::function<bool(const std::string&)> expected;
  };
  auto exactly = [](const std::string& wanted) {
    return [wanted](const std::string& response) { return response == wanted; };
  };
  const std::vector<Case> cases = {
      {"the ping's own length", withLength("40"), exactly(kOk)},
      {"length 5: five bytes, not the ping", withLength("5"), parseError},
      {"length 0: an empty message, not the ping", withLength("0"), parseError},
      {"negative length", withLength("-1"), exactly(kBadRequest)},
      {"malformed length", withLength("4O"), exactly(kBadRequest)},
      {"no length", "POST /mcp HTTP/1.1\r\n" + kAuth + "\r\n" + kPing, exactly(kBadRequest)},
      {"localhost and the port", "GET /health HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n",
       [](const std::string& r) { return r.starts_with("HTTP/1.1 200 OK"); }},
      {"a rebound name on /health", "GET /health HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n",
       exactly(forbiddenHost)},
      {"a rebound name on /mcp, token and all",
       "POST /mcp HTTP/1.1\r\nHost: evil.example:" + port + "\r\n" + kAuth + "Content-Length: 40\r\n\r\n" + kPing,
       exactly(forbiddenHost)},
      {"a rebound name elsewhere", "GET /x HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n",
       exactly(forbiddenHost)},
      {"loopback without the port", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", exactly(forbiddenHost)},
  };
  for (const Case& c : cases) {
    RawSocket socket(port_);
    socket.send(c.request);
    const std::string response = socket.readToEnd().value_or("<no response>");
    EXPECT_TRUE(c.expected(response)) << c.name << ": " << response;
  }
}

std::string chunked(const std::string& chunks) {
  return "POST /mcp HTTP/1.1\r\n" + kAuth + "Transfer-Encoding: chunked\r\n\r\n" + chunks;
}

TEST_F(HttpHostEdges, ChunkedBodiesAreDecodedWithinTheLimit) {
  startHost({}, 30s, 1024);
  struct Case {
    const char* name;
    std::string request;
    std::string response;
  };
  const std::string big(1000, ' ');
  const std::vector<Case> cases = {
      {"one chunk", chunked("28\r\n" + kPing + "\r\n0\r\n\r\n"), kOk},
      {"several chunks, hex in capitals, an extension",
       chunked("A\r\n" + kPing.substr(0, 10) + "\r\n1e;x=y\r\n" + kPing.substr(10) + "\r\n0\r\n\r\n"), kOk},
      {"trailer lines", chunked("28\r\n" + kPing + "\r\n0\r\nX-Trailer: 1\r\n\r\n"), kOk},
      {"size that is not hexadecimal", chunked("zz\r\n" + kPing + "\r\n0\r\n\r\n"), kBadRequest},
      {"data longer than its size", chunked("2\r\n" + kPing + "\r\n0\r\n\r\n"), kBadRequest},
      {"decoded body over the limit", chunked("3e8\r\n" + big + "\r\n3e8\r\n" + big + "\r\n0\r\n\r\n"), kTooLarge},
      {"another transfer coding",
       "POST /mcp HTTP/1.1\r\n" + kAuth + "Transfer-Encoding: gzip\r\n\r\n" + kPing, kBadRequest},
  };
  for (const Case& c : cases) {
    RawSocket socket(port_);
    socket.send(c.request);
    EXPECT_EQ(socket.readToEnd(), c.response) << c.name;
  }
  // A chunked body that stops before its last chunk: 400 once the peer finishes.
  RawSocket cut(port_);
  cut.send(chunked("28\r\n" + kPing + "\r\n"));
  EXPECT_FALSE(cut.somethingArrived());
  cut.finishSending();
  EXPECT_EQ(cut.readToEnd(), kBadRequest);
}

TEST_F(HttpHostEdges, OriginAndTokenAreRefusedAsTheirLinesArriveAndTheHeadIsCapped) {
  startHost();
  struct Case {
    const char* name;
    std::string partialHead;  // never ended by an empty line
    std::string response;
  };
  const std::vector<Case> cases = {
      {"foreign origin", "GET /health HTTP/1.1\r\nOrigin: http://evil.example\r\n",
       httpResponse("403 Forbidden", "text/plain", "Forbidden origin")},
      {"wrong token", "POST /mcp HTTP/1.1\r\nAuthorization: Bearer nope\r\n",
       httpResponse("401 Unauthorized", "text/plain", "Unauthorized")},
      {"a head over 64 KiB", "POST /mcp HTTP/1.1\r\n" + std::string(70000, 'x') + "\r\n", kTooLarge},
      {"a head of many short lines", "GET /health HTTP/1.1\r\n" + [] {
         std::string lines;
         for (int i = 0; i < 20000; ++i) lines += "X-A: b\r\n";
         return lines;
       }(), kTooLarge},
  };
  for (const Case& c : cases) {
    RawSocket socket(port_);
    socket.send(c.partialHead);
    EXPECT_EQ(socket.readToEnd(5s), c.response) << c.name << ": answered without the end of the head";
  }
  // A right token on a line of its own, before the head ends, lets the request through.
  RawSocket socket(port_);
  socket.send(post("/mcp", kAuth, kPing));
  EXPECT_EQ(socket.readToEnd(), kOk);
}

TEST_F(HttpHostEdges, CompleteRequestsAtTheConnectionCapAreAllAnswered) {
  vm::MCPHTTPServer::Limits limits;
  limits.maxConnections = 4;
  startHost(limits);
  desktop_->setCaptureDelayMs(100);
  // Twelve complete requests at once: three times the cap. Each is answered; none is dropped.
  // Each goes out whole: sent a byte at a time to a connection the host has not taken yet, a
  // request is still arriving (an incomplete one, which the cap may let go) when the next comes.
  std::vector<std::unique_ptr<RawSocket>> sockets;
  for (int i = 0; i < 12; ++i) {
    sockets.push_back(std::make_unique<RawSocket>(port_));
    sockets.back()->sendWhole(post("/mcp", kAuth,
                              R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                                  R"(,"method":"tools/call","params":{"name":"capture_region","arguments":{"x":0,"y":0,"width":8,"height":8}}})"));
  }
  for (int i = 0; i < 12; ++i) {
    std::optional<std::string> response = sockets[size_t(i)]->readToEnd(20s);
    ASSERT_TRUE(response && response->starts_with("HTTP/1.1 200 OK")) << i << ": " << response.value_or("<none>");
    EXPECT_EQ(json::parse(response->substr(response->find("\r\n\r\n") + 4))["id"], i);
  }
}

// This process's threads whose names start with `prefix`, by thread id.
std::set<std::string> threadsNamed(const std::string& prefix) {
  std::set<std::string> names;
  for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm("/proc/self/task/" + task + "/comm");
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const std::string name = comm.readAll().trimmed().toStdString();
    if (name.starts_with(prefix)) names.insert(task.toStdString());
  }
  return names;
}

TEST_F(HttpHostEdges, ToolCallsRunOnABoundedSetOfNamedThreads) {
  // Threads take the name of the thread that starts them: the process's worker pool is started
  // here, so that none of its threads is taken for a handler. Threads of earlier hosts are not
  // counted either.
  vm::WorkerPool::shared();
  const std::set<std::string> earlier = threadsNamed("mcp-http-call");
  auto handlers = [&] {
    size_t count = 0;
    for (const std::string& id : threadsNamed("mcp-http-call")) count += earlier.count(id) == 0;
    return count;
  };
  startHost();
  EXPECT_TRUE(glimmerpad_test::waitUntil([] { return threadsNamed("mcp-http-io").size() == 1; }));
  desktop_->setCaptureDelayMs(300);
  std::vector<std::unique_ptr<RawSocket>> sockets;
  for (int i = 0; i < 20; ++i) {
    sockets.push_back(std::make_unique<RawSocket>(port_));
    sockets.back()->send(post("/mcp", kAuth,
                              R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                                  R"(,"method":"tools/call","params":{"name":"capture_region","arguments":{"x":0,"y":0,"width":8,"height":8}}})"));
  }
  size_t most = 0;
  for (int i = 0; i < 20; ++i) {
    most = std::max(most, handlers());
    std::optional<std::string> response = sockets[size_t(i)]->readToEnd(30s);
    ASSERT_TRUE(response && response->starts_with("HTTP/1.1 200 OK")) << i;
  }
  EXPECT_GE(most, 2u) << "calls run side by side";
  EXPECT_LE(most, 8u) << "twenty calls, not twenty threads";
}

}  // namespace
