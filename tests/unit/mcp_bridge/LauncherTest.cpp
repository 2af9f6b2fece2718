// The `--mcp` launcher's road through its scenarios, with the application start replaced:
// a healthy record, no record, a stale one, a start that fails or never comes up, the host
// going away mid-session, a record that vanishes, and the end of input.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/socket.h>
#include <sys/wait.h>

#include "LauncherFixture.h"
#include "RawSocket.h"

using namespace bridge_test;

namespace {

// Another program of this user on loopback: answers every request with 200 and `body`, and
// keeps what it was sent.
class ForeignServer {
 public:
  explicit ForeignServer(std::string body) : body_(std::move(body)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int port = randomPortBase(); port < 65000; ++port) {
      address.sin_port = htons(uint16_t(port));
      if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        port_ = port;
        break;
      }
    }
    ::listen(listener_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~ForeignServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void serve() {
    while (!stop_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::string request;
      char chunk[4096];
      pollfd waiter{fd, POLLIN, 0};
      while (request.find("\r\n\r\n") == std::string::npos && ::poll(&waiter, 1, 2000) > 0) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        request.append(chunk, size_t(n));
      }
      {
        std::lock_guard lock(mutex_);
        received_ += request;
      }
      const std::string response = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                   std::to_string(body_.size()) + "\r\n\r\n" + body_;
      (void)!::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  std::string body_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

TEST_F(Launcher, RelaysToAHealthyApplicationWithoutStartingOne) {
  startApp();
  launch();
  send(kInit + "\n" + kInitialized + "\n\n" + kList + "\n");
  endInput();
  std::vector<std::string> replies = LineSource(outputRead_).rest();
  ASSERT_EQ(replies.size(), 2u) << "no line for the notification nor the empty line";
  EXPECT_EQ(json::parse(replies[0])["id"], 1);
  EXPECT_EQ(json::parse(replies[1])["result"]["tools"].size(), 14u);
  EXPECT_EQ(diagnostics(), std::vector<std::string>{proxyingLine()});
  EXPECT_EQ(launches_, 0);
  EXPECT_EQ(inProcessServers_, 0);
}

// With no record, or a stale one (the application ended without quitting), the application
// is started and the session relayed to it once its record appears.
class LauncherStartsTheApplication : public Launcher, public ::testing::WithParamInterface<bool> {};

TEST_P(LauncherStartsTheApplication, AndRelaysToIt) {
  if (GetParam()) {
    vm::MCPHTTPServer gone(
        std::make_shared<vm::MCPServer>(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared())), kToken,
        1024, 1s);
    endpoint_->write(recordFor(gone.start(randomPortBase(), 50).value_or(0), kToken));
  }  // its port has no listener any more
  launchResult_ = [this] {
    startApp();  // the application comes up and writes its record
    return true;
  };
  launch();
  send(ping(5) + "\n");
  EXPECT_EQ(LineSource(outputRead_).line(), R"({"id":5,"jsonrpc":"2.0","result":{}})");
  endInput();
  EXPECT_EQ(diagnostics(), (std::vector<std::string>{kLaunching, proxyingLine()}));
  EXPECT_EQ(launches_, 1);
  EXPECT_EQ(inProcessServers_, 0);
}

INSTANTIATE_TEST_SUITE_P(NoOrStaleRecord, LauncherStartsTheApplication, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "StaleRecord" : "NoRecord"; });

// An application that holds the single-instance lock is never started again (a second one
// would meet the lock): its host is waited for, and served in-process when it never comes.
TEST_F(Launcher, AnApplicationAlreadyRunningIsWaitedForNotStartedAgain) {
  std::atomic<int> checks{0};
  environment_.appRunning = [&] {
    // Its host comes up while the launcher waits.
    if (checks++ == 0) startApp();
    return true;
  };
  launch();
  send(ping(5) + "\n");
  EXPECT_EQ(LineSource(outputRead_).line(), R"({"id":5,"jsonrpc":"2.0","result":{}})");
  endInput();
  EXPECT_EQ(diagnostics(), (std::vector<std::string>{"glimmerpad: app is running; waiting for its MCP host…",
                                                     proxyingLine()}));
  EXPECT_EQ(launches_, 0);
  EXPECT_EQ(inProcessServers_, 0);
}

TEST_F(Launcher, AnApplicationRunningWithoutAHostMeansInProcessWithoutAStart) {
  environment_.appRunning = [] { return true; };
  desktop_ = vm::FakeDesktop::install();
  launch();
  send(ping(2) + "\n");
  endInput();
  EXPECT_EQ(LineSource(outputRead_).rest(), (std::vector<std::string>{R"({"id":2,"jsonrpc":"2.0","result":{}})"}));
  EXPECT_EQ(diagnostics(), (std::vector<std::string>{
                               "glimmerpad: app is running; waiting for its MCP host…",
                               unavailable("the running app's MCP host did not answer within 1.5 s")}));
  EXPECT_EQ(launches_, 0);
}

TEST_F(Launcher, ServesInProcessWhenTheApplicationCannotBeStarted) {
  launchResult_ = [] { return false; };
  environment_.timing.launchWait = 120s;  // a wait would stand out from any slowness of the machine
  EXPECT_LT(servedInProcess(kNotStarted), 60s) << "nothing to wait for";
}

TEST_F(Launcher, ServesInProcessWhenTheApplicationNeverComesUp) {
  launchResult_ = [] { return true; };
  EXPECT_GE(servedInProcess("the app's MCP host did not answer within 1.5 s"), 1500ms)
      << "waits its whole time for a record";
}

TEST_F(Launcher, AnAppThatEndsBeforeItsHostAnswersIsNotWaitedForAndTheLineSaysWhy) {
  launchResult_ = [] { return true; };
  launchEnded_ = [] { return std::optional<std::string>("the app exited with status 1"); };
  environment_.timing.launchWait = 120s;
  EXPECT_LT(servedInProcess("the app exited with status 1"), 60s) << "the launch wait ran out";
}

// Two launchers at one moment each start the application: the one started second meets the
// first one's single-instance lock and ends at once, quietly. Its launcher waits for the running
// application's host rather than serving the session in-process.
TEST_F(Launcher, AnAppThatEndsBecauseAnotherRunsLeavesTheSessionToTheOneRunning) {
  launchResult_ = [this] {
    appAlive_ = true;  // the other launcher's application holds the lock; its host comes up later
    return true;
  };
  launchEnded_ = [] { return std::optional<std::string>("the app exited with status 0"); };
  std::thread other([this] {
    std::this_thread::sleep_for(300ms);
    startApp();
  });
  launch();
  send(ping(5) + "\n");
  EXPECT_EQ(LineSource(outputRead_).line(), R"({"id":5,"jsonrpc":"2.0","result":{}})");
  other.join();
  endInput();
  EXPECT_EQ(diagnostics(), (std::vector<std::string>{kLaunching, proxyingLine()}));
  EXPECT_EQ(launches_, 1);
  EXPECT_EQ(inProcessServers_, 0);
}

// A request the application never got is served here; the session goes back to the
// application as soon as it answers again (here: restarted, with a new record).
TEST_F(Launcher, WhenTheHostGoesAwayRequestsAreServedHereAndGoBackWhenItReturns) {
  startApp();
  launch();
  send(ping(1) + "\n");
  LineSource output(outputRead_);
  EXPECT_EQ(output.line(), R"({"id":1,"jsonrpc":"2.0","result":{}})");
  const std::string firstProxying = proxyingLine();

  endApp(false);  // the application is gone: its port refuses, and none can be started here
  // Several lines at once: each is answered, none is dropped.
  send(ping(2) + "\n" + ping(3) + "\n" + kInitialized + "\n");
  EXPECT_EQ(output.line(), R"({"id":2,"jsonrpc":"2.0","result":{}})") << "never reached the app: served here";
  EXPECT_EQ(output.line(), R"({"id":3,"jsonrpc":"2.0","result":{}})");

  startApp();  // restarted, on another port, with a new record
  send(ping(4) + "\n");
  EXPECT_EQ(output.line(), R"({"id":4,"jsonrpc":"2.0","result":{}})");
  endInput();
  EXPECT_EQ(output.rest(), std::vector<std::string>{});
  EXPECT_EQ(diagnostics(), (std::vector<std::string>{
                               firstProxying, "glimmerpad: the app ended unexpectedly; starting it again", kLaunching,
                               unavailable(kNotStarted),
                               "glimmerpad: app host answers again — proxying MCP to http://127.0.0.1:" +
                                   std::to_string(port_) + "/mcp"}));
  EXPECT_EQ(inProcessServers_, 1);
  EXPECT_EQ(launches_, 1) << "started once for the loss, not once per line";
}

// A stale record (the application crashed) names a port where another program of this user now
// answers "GET /health" with 200: it is not the application. It never receives the token, and
// the application is started. Whatever the program answers: a file's text, or the application's
// own body naming the crashed process.
TEST_F(Launcher, AForeignHealthOnAStaleRecordsPortGetsNoTokenAndTheAppIsStarted) {
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  struct Case {
    const char* name;
    std::string body;
    int32_t recordPid;
  };
  const std::vector<Case> cases = {
      {"a file named health", "ok\n", int32_t(::getpid())},
      {"the application's body naming the crashed process",
       R"({"ok":true,"server":"glimmerpad","pid":)" + std::to_string(ended) + "}", int32_t(ended)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ForeignServer foreign(c.body);
    endpoint_->write(recordFor(foreign.port(), kToken, c.recordPid));
    launchResult_ = [this] {
      startApp();
      return true;
    };
    launch();
    send(ping(3) + "\n");
    EXPECT_EQ(LineSource(outputRead_).line(), R"({"id":3,"jsonrpc":"2.0","result":{}})");
    endInput();
    EXPECT_EQ(launches_, 1);
    EXPECT_EQ(diagnostics(), (std::vector<std::string>{kLaunching, proxyingLine()}));
    const std::string seen = foreign.received();
    EXPECT_EQ(seen.find(kToken), std::string::npos) << "the token went to another program";
    EXPECT_EQ(seen.find("POST"), std::string::npos) << seen;
  }
}

TEST_F(Launcher, AWrongTokenMeansInProcessUntilTheRecordChanges) {
  startHost();
  appAlive_ = true;
  endpoint_->write(recordFor(port_, std::string(64, 'b')));  // the app's token has changed
  launch();
  send(ping(1) + "\n" + kInitialized + "\n" + ping(2) + "\n");
  endInput();
  EXPECT_EQ(LineSource(outputRead_).rest(),
            (std::vector<std::string>{R"({"id":1,"jsonrpc":"2.0","result":{}})", R"({"id":2,"jsonrpc":"2.0","result":{}})"}))
      << "refused by the host, so served here; the notification gets no reply";
  EXPECT_EQ(diagnostics(), (std::vector<std::string>{proxyingLine(), kUnreachable})) << "asked once, not per line";
}

// The application took a request and did not answer in time: it may have carried it out (a
// recording started), so the agent is told the outcome is unknown, the request is not run a
// second time here, and the next calls go to the application again, where that state lives.
TEST_F(Launcher, ARelayWithoutAnswerInTimeSaysTheOutcomeIsUnknownAndStaysWithTheApp) {
  startApp();
  desktop_->setCaptureDelayMs(1500);
  environment_.timing.relay = 300ms;
  launch();
  send(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"capture_region","arguments":{"x":0,"y":0,"width":8,"height":8}}})"
       "\n" + ping(6) + "\n");
  LineSource output(outputRead_);
  json unknown = json::parse(output.line().value_or("{}"));
  EXPECT_EQ(unknown["id"], 5);
  EXPECT_EQ(unknown["error"]["code"], -32603);
  const std::string text = unknown["error"]["message"].get<std::string>();
  EXPECT_NE(text.find("unknown"), std::string::npos) << text;
  EXPECT_EQ(text.find("not carried out"), std::string::npos) << text;
  EXPECT_EQ(output.line(), R"({"id":6,"jsonrpc":"2.0","result":{}})");
  endInput();
  EXPECT_EQ(diagnostics(), (std::vector<std::string>{proxyingLine(), kUnreachable,
                                                     "glimmerpad: app host answers again — " + proxyingLine().substr(12)}));
  EXPECT_EQ(inProcessServers_, 0) << "nothing was served here";
}

TEST_F(Launcher, ARecordThatVanishesBeforeTheRelayMeansInProcessSilently) {
  startApp();
  int reads = 0;
  environment_.readEndpoint = [this, &reads]() -> std::optional<vm::MCPEndpointInfo> {
    return ++reads == 1 ? endpoint_->read() : std::nullopt;
  };
  launch();
  send(ping(9) + "\n");
  endInput();
  EXPECT_EQ(LineSource(outputRead_).rest(), std::vector<std::string>{R"({"id":9,"jsonrpc":"2.0","result":{}})"});
  EXPECT_EQ(diagnostics(), std::vector<std::string>{});
  EXPECT_EQ(inProcessServers_, 1);
}

TEST_F(Launcher, EndOfInputEndsTheRunInEveryMode) {
  startApp();
  launch();
  endInput();
  EXPECT_EQ(run_.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(LineSource(outputRead_).rest(), std::vector<std::string>{});
}

// The longest message and one byte more: relayed and served in-process alike, as the README
// says (8,388,608 bytes at most; a longer line gets the -32603 reply of an unreadable line).
TEST_F(Launcher, MessagesAtAndOverTheLimitGetTheSameRepliesRelayedAndInProcess) {
  // Relaying 8 MiB takes seconds under ThreadSanitizer on a busy machine.
  environment_.timing.relay = 120s;
  const size_t limit = 8 * 1024 * 1024;
  const std::string largest = ping(1) + std::string(limit - ping(1).size(), ' ');
  ASSERT_EQ(largest.size(), limit);
  const std::string session = largest + "\n" + largest + " \n" + ping(2) + "\n";
  auto serve = [&](bool relayed) {
    if (relayed) startApp();
    else desktop_ = vm::FakeDesktop::install();
    launch();
    std::thread writer([&] {
      send(session);
      endInput();
    });
    std::vector<std::string> replies = LineSource(outputRead_).rest();
    writer.join();
    EXPECT_EQ(diagnostics().front(), relayed ? proxyingLine() : std::string(kLaunching));
    return replies;
  };
  const std::vector<std::string> relayed = serve(true);
  ASSERT_EQ(relayed.size(), 3u);
  EXPECT_EQ(relayed[0], R"({"id":1,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(relayed[1], R"({"error":{"code":-32603,"message":"The message is longer than 8388608 bytes."},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(relayed[2], R"({"id":2,"jsonrpc":"2.0","result":{}})");

  // The same session in a launcher that finds no application.
  TearDown();
  host_.reset();
  endpoint_->remove();
  SetUp();
  EXPECT_EQ(serve(false), relayed);
}

TEST(LauncherDecisions, FollowTheTable) {
  const vm::MCPEndpointInfo record{"http://127.0.0.1:47600/mcp", 47600, "t", 1, "0.1.0", "x"};
  using vm::MCPLaunchAction;
  EXPECT_EQ(vm::MCPLauncher::decideInitial(std::nullopt, false), MCPLaunchAction::launchThenProxy);
  EXPECT_EQ(vm::MCPLauncher::decideInitial(record, false), MCPLaunchAction::launchThenProxy);
  EXPECT_EQ(vm::MCPLauncher::decideInitial(record, true), MCPLaunchAction::proxy);
  EXPECT_EQ(vm::MCPLauncher::decideAfterLaunch(std::nullopt, false), MCPLaunchAction::inProcess);
  EXPECT_EQ(vm::MCPLauncher::decideAfterLaunch(record, false), MCPLaunchAction::inProcess);
  EXPECT_EQ(vm::MCPLauncher::decideAfterLaunch(record, true), MCPLaunchAction::proxy);
}

}  // namespace
