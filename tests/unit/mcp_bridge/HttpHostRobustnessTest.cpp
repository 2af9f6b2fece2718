// The host under clients that misbehave: hanging up early, slow tool calls, replies that come
// after their connection is gone, and crowds of idle connections.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QImage>

#include "HostFixture.h"
#include "TestEnvironment.h"
#include "RawSocket.h"
#include "agent/MCPPort.h"

using namespace bridge_test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::string kAuth = "Authorization: Bearer " + kToken + "\r\n";
const std::string kHealthy = httpResponse("200 OK", "application/json", R"({"ok":true,"server":"glimmerpad","pid":)" + std::to_string(::getpid()) + "}");

std::string captureCall(int id) {
  return post("/mcp", kAuth,
              R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                  R"(,"method":"tools/call","params":{"name":"capture_region","arguments":{"x":0,"y":0,"width":8,"height":8}}})");
}

std::optional<std::string> health(int port) {
  RawSocket socket(port);
  socket.send("GET /health HTTP/1.1\r\n\r\n");
  return socket.readToEnd(60s);
}

class HttpHostRobustness : public HostFixture {};

TEST_F(HttpHostRobustness, PeersThatHangUpEarlyLeaveTheHostServing) {
  startHost();
  {
    RawSocket partial(port_);
    partial.send("POST /mcp HTTP/1.1\r\nContent-Le");
  }  // closed mid-head
  {
    RawSocket resetter(port_);  // a large reply written to a peer that reset: no SIGPIPE
    resetter.send(post("/mcp", kAuth, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    resetter.reset();
  }
  desktop_->setCaptureDelayMs(300);
  {
    RawSocket leaver(port_);  // hangs up while its tool call runs
    leaver.send(captureCall(2));
    leaver.close();
  }
  EXPECT_EQ(health(port_), kHealthy);
  desktop_->setCaptureDelayMs(0);
}

TEST_F(HttpHostRobustness, ASlowToolCallHasItsOwnAllowance) {
  // Reading a request is bounded by 2 s; handling it may take far longer.
  vm::MCPHTTPServer::Limits limits;
  limits.handlingAllowance = 60s;
  startHost(limits, 2s);
  desktop_->setCaptureDelayMs(2500);
  RawSocket socket(port_);
  socket.send(captureCall(7));
  std::optional<std::string> response = socket.readToEnd(60s);
  ASSERT_TRUE(response);
  ASSERT_TRUE(response->starts_with("HTTP/1.1 200 OK\r\n")) << *response;
  EXPECT_EQ(json::parse(response->substr(response->find("\r\n\r\n") + 4))["id"], 7);

  // A request that is still being sent when its 2 s are up is cut off without an answer.
  RawSocket slowSender(port_);
  slowSender.send("GET /health HTTP/1.1\r\n");
  EXPECT_EQ(slowSender.readToEnd(60s), "");
}

TEST_F(HttpHostRobustness, AReplyLargerThanTheSocketTakesArrivesWhole) {
  // Noise does not compress: the reply is far more than the connection's buffers, held small at
  // both ends, take while the peer reads nothing, so the handler's own send stops part-way and the
  // host must finish it.
  startHost();
  QImage noise(640, 480, QImage::Format_RGB32);
  std::mt19937 random(7);
  for (int y = 0; y < noise.height(); ++y) {
    auto* line = reinterpret_cast<uint32_t*>(noise.scanLine(y));
    for (int x = 0; x < noise.width(); ++x) line[x] = 0xff000000u | (random() & 0xffffffu);
  }
  desktop_->addApplicationWindow(4242, "Noise", 77, "noise", QRectF(0, 0, 640, 480), noise);
  const int smallBuffer = 16 * 1024;
  RawSocket socket(port_, smallBuffer);
  const int hostEnd = socket.hostEnd();
  ASSERT_GE(hostEnd, 0) << "the host never took the connection";
  ASSERT_EQ(::setsockopt(hostEnd, SOL_SOCKET, SO_SNDBUF, &smallBuffer, sizeof smallBuffer), 0);
  socket.send(post("/mcp", kAuth,
                   R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"capture_region","arguments":{"x":0,"y":0,"width":640,"height":480}}})"));
  // The reply has begun to arrive and its handler is done: what the sockets hold is all the
  // handler could send, the rest waits in the host.
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return socket.queuedToRead() > 0 && !host_->isHandlingCalls(); }, 60s));
  int unsent = 0;
  ASSERT_EQ(::ioctl(hostEnd, SIOCOUTQ, &unsent), 0);
  const size_t inTheSockets = size_t(socket.queuedToRead()) + size_t(unsent);
  std::optional<std::string> response = socket.readToEnd(60s);
  ASSERT_TRUE(response);
  EXPECT_GT(response->size(), inTheSockets) << "the handler sent it all: the host's own sending did not run";
  ASSERT_TRUE(response->starts_with("HTTP/1.1 200 OK\r\n")) << response->substr(0, 200);
  const size_t bodyStart = response->find("\r\n\r\n") + 4;
  const std::string body = response->substr(bodyStart);
  EXPECT_GT(body.size(), 1000000u);
  EXPECT_NE(response->find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  const json reply = json::parse(body);
  EXPECT_EQ(reply["id"], 3);
  const json& content = reply["result"]["content"];
  EXPECT_TRUE(std::any_of(content.begin(), content.end(), [](const json& item) { return item["type"] == "image"; }))
      << content.dump().substr(0, 300);
}

TEST_F(HttpHostRobustness, ACallPastItsAllowanceIsCutOffAndItsLateReplyReachesNoOtherConnection) {
  vm::MCPHTTPServer::Limits limits;
  limits.handlingAllowance = 200ms;
  startHost(limits);
  desktop_->setCaptureDelayMs(1500);
  RawSocket first(port_);
  first.send(captureCall(1));
  EXPECT_EQ(first.readToEnd(), "") << "cut off without a response";
  first.close();

  // The next connection most likely gets the descriptor the first one had in the host. It is
  // still sending its request when the first call's reply comes back.
  RawSocket second(port_);
  second.send("POST /mcp HTTP/1.1\r\n" + kAuth);
  ASSERT_GE(second.hostEnd(), 0) << "the host never took the second connection";
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !host_->isHandlingCalls(); }, 60s)) << "the late reply never came";
  EXPECT_FALSE(second.somethingArrived());
  const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
  second.send("Content-Length: " + std::to_string(ping.size()) + "\r\n\r\n" + ping);
  EXPECT_EQ(second.readToEnd(), httpResponse("200 OK", "application/json", R"({"id":2,"jsonrpc":"2.0","result":{}})"));
}

TEST_F(HttpHostRobustness, ManyIdleConnectionsDoNotLockOthersOut) {
  vm::MCPHTTPServer::Limits limits;
  limits.maxConnections = 16;
  startHost(limits);
  std::vector<std::unique_ptr<RawSocket>> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(std::make_unique<RawSocket>(port_));
  EXPECT_EQ(health(port_), kHealthy);
  // The oldest idle connections made room: the host told them so and closed them.
  EXPECT_EQ(idle.front()->readToEnd(60s), httpResponse("503 Service Unavailable", "text/plain", "Service Unavailable"));
}

TEST_F(HttpHostRobustness, SeveralToolCallsRunAtOnce) {
  startHost();
  // Each capture waits until all four have begun: calls taken one after another would each wait
  // out the bound alone.
  desktop_->gatherCaptures(4, 20s);
  std::vector<std::unique_ptr<RawSocket>> sockets;
  for (int i = 0; i < 4; ++i) {
    sockets.push_back(std::make_unique<RawSocket>(port_));
    sockets.back()->send(captureCall(i));
  }
  for (int i = 0; i < 4; ++i) {
    std::optional<std::string> response = sockets[size_t(i)]->readToEnd(120s);
    ASSERT_TRUE(response && response->starts_with("HTTP/1.1 200 OK")) << i;
    EXPECT_EQ(json::parse(response->substr(response->find("\r\n\r\n") + 4))["id"], i);
  }
  EXPECT_EQ(desktop_->mostCapturesAtOnce(), 4) << "the four calls did not run side by side";
}

// A listener of our own on 127.0.0.1:port, or -1 when the port is taken.
int occupy(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Three consecutive free ports, the first two held by us.
int occupiedPair(std::vector<int>& held) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int base = randomPortBase();
    int a = occupy(base), b = occupy(base + 1), c = occupy(base + 2);
    if (a >= 0 && b >= 0 && c >= 0) {
      ::close(c);
      held = {a, b};
      return base;
    }
    for (int fd : {a, b, c}) {
      if (fd >= 0) ::close(fd);
    }
  }
  return -1;
}

TEST(HttpHostPort, TakesTheFirstFreePortAndKeepsNothingWhenNoneIsFree) {
  vm::FakeDesktop::install();
  auto server = std::make_shared<vm::MCPServer>(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared()));
  std::vector<int> held;
  const int base = occupiedPair(held);
  ASSERT_GT(base, 0);

  vm::MCPHTTPServer none(server, kToken, 1024, 1s);
  EXPECT_EQ(none.start(base, 2), std::nullopt);
  EXPECT_EQ(none.port(), 0);

  vm::MCPHTTPServer next(server, kToken, 1024, 1s);
  EXPECT_EQ(next.start(base, 3), base + 2);
  EXPECT_EQ(next.port(), base + 2);
  EXPECT_EQ(health(base + 2), kHealthy);

  // stop(): no new connections; the port stays as it was.
  next.stop();
  EXPECT_FALSE(RawSocket(base + 2).connected());
  EXPECT_EQ(next.port(), base + 2);
  for (int fd : held) ::close(fd);
}

// Clients that resolve "localhost" to ::1 would reach whoever holds that side of a port: such a
// port counts as busy.
TEST(HttpHostPort, APortWhoseIpv6LoopbackSideIsTakenIsBusy) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int base = randomPortBase();
    int squatter = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(squatter, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(uint16_t(base));
    address.sin6_addr = in6addr_loopback;
    if (squatter < 0) GTEST_SKIP() << "no IPv6 here";
    if (::bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(squatter, 1) != 0) {
      ::close(squatter);
      if (errno == EADDRNOTAVAIL) GTEST_SKIP() << "no IPv6 loopback here";
      continue;  // taken by someone else: try another base
    }
    vm::MCPHTTPServer host(
        std::make_shared<vm::MCPServer>(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared())), kToken,
        1024, 1s);
    std::optional<int> port = host.start(base, 3);
    ::close(squatter);
    ASSERT_TRUE(port);
    EXPECT_GT(*port, base);
    return;
  }
  FAIL() << "no free port base found";
}

TEST(HttpHostPort, FirstAvailableCountsUpwardWithinTheRange) {
  auto freeFrom = [](int firstFree) { return [firstFree](int p) { return p >= firstFree; }; };
  EXPECT_EQ(vm::MCPPort::firstAvailable(47600, 50, freeFrom(0)), 47600);
  EXPECT_EQ(vm::MCPPort::firstAvailable(47600, 50, freeFrom(47601)), 47601);
  EXPECT_EQ(vm::MCPPort::firstAvailable(47600, 50, freeFrom(47649)), 47649);
  EXPECT_EQ(vm::MCPPort::firstAvailable(47600, 50, freeFrom(47650)), std::nullopt);
  EXPECT_EQ(vm::MCPPort::firstAvailable(65535, 5, freeFrom(0)), 65535);
  EXPECT_EQ(vm::MCPPort::firstAvailable(65536, 5, freeFrom(0)), std::nullopt) << "never beyond 16 bits";
}

}  // namespace
