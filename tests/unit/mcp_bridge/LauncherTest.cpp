// The `--mcp` launcher's road through its scenarios, with the application start replaced:
// a healthy record, no record, a stale one, a start that fails or never comes up, the host
// going away mid-session, a record that vanishes, and the end of input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "HostFixture.h"
#include "RawSocket.h"
#include "TestEnvironment.h"
#include "agent/KeychainManager.h"
#include "agent/MCPEndpoint.h"
#include "agent/MCPLauncher.h"
#include "platform/fake/FakeSecretStore.h"

using namespace bridge_test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::string kInit = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})";
const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
const std::string kList = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";
std::string ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})"; }

// Reads what a descriptor delivers, a line at a time, each wait bounded.
class LineSource {
 public:
  explicit LineSource(int fd) : fd_(fd) {}
  std::optional<std::string> line(std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (size_t at = buffer_.find('\n'); at != std::string::npos) {
        std::string text = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        return text;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd waiter{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&waiter, 1, int(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, size_t(n));
    }
  }
  // Every remaining line once the writer has closed.
  std::vector<std::string> rest() {
    std::vector<std::string> lines;
    while (auto next = line()) lines.push_back(*next);
    return lines;
  }

 private:
  int fd_;
  std::string buffer_;
};

class Launcher : public HostFixture {
 protected:
  void SetUp() override {
    int in[2], out[2], err[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    inputWrite_ = in[1];
    outputRead_ = out[0];
    errorRead_ = err[0];
    environment_.inputFd = in[0];
    environment_.outputFd = out[1];
    environment_.errorFd = err[1];
    endpoint_ = std::make_unique<vm::MCPEndpoint>(
        vm::KeychainManager("glimmerpad", std::make_shared<vm::FakeSecretStore>()),
        vm::MCPEndpoint::defaultFilePath());
    environment_.readEndpoint = [this] { return endpoint_->read(); };
    environment_.launchApp = [this] {
      ++launches_;
      return launchResult_ ? launchResult_() : false;
    };
    environment_.makeServer = [this] {
      ++inProcessServers_;
      return std::make_shared<vm::MCPServer>(std::make_shared<vm::ToolHandler>());
    };
    environment_.timing.launchWait = 1500ms;
    environment_.timing.pollInterval = 100ms;
    environment_.timing.relay = 5s;
  }

  void TearDown() override {
    if (inputWrite_ >= 0) ::close(inputWrite_);
    if (run_.valid()) {
      EXPECT_EQ(run_.wait_for(15s), std::future_status::ready) << "run() ends with its input";
    }
    for (int fd : {environment_.inputFd, environment_.outputFd, environment_.errorFd, outputRead_, errorRead_}) ::close(fd);
  }

  // The application's host, and its record in the endpoint file.
  void startApp() {
    startHost();
    endpoint_->write(recordFor(port_, kToken));
  }
  static vm::MCPEndpointInfo recordFor(int port, const std::string& token) {
    return vm::MCPEndpointInfo{QStringLiteral("http://127.0.0.1:%1/mcp").arg(port), port,
                               QString::fromStdString(token), int32_t(::getpid()), "0.1.0",
                               "2026-03-14T09:26:53Z"};
  }

  void launch() {
    run_ = std::async(std::launch::async, [this] {
      vm::MCPLauncher::run(environment_);
      // As the process would: its streams close when it ends.
      ::close(environment_.outputFd);
      ::close(environment_.errorFd);
      environment_.outputFd = environment_.errorFd = -1;
    });
  }
  void send(const std::string& lines) { ASSERT_EQ(::write(inputWrite_, lines.data(), lines.size()), ssize_t(lines.size())); }
  void endInput() {
    ::close(inputWrite_);
    inputWrite_ = -1;
  }

  std::vector<std::string> diagnostics() { return LineSource(errorRead_).rest(); }

  // A session without the application: answered in-process. How long it took.
  std::chrono::steady_clock::duration servedInProcess() {
    desktop_ = vm::FakeDesktop::install();
    const auto begun = std::chrono::steady_clock::now();
    launch();
    send(kInit + "\n" + ping(2) + "\n");
    endInput();
    std::vector<std::string> replies = LineSource(outputRead_).rest();
    const auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies.back(), R"({"id":2,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(diagnostics(), (std::vector<std::string>{"glimmerpad: launching app for shared-state MCP…",
                                                       "glimmerpad: app host unavailable — serving MCP in-process"}));
    EXPECT_EQ(launches_, 1);
    EXPECT_EQ(inProcessServers_, 1);
    return took;
  }
  std::string proxyingLine() const { return "glimmerpad: proxying MCP to http://127.0.0.1:" + std::to_string(port_) + "/mcp"; }

  vm::MCPLauncher::Environment environment_;
  std::unique_ptr<vm::MCPEndpoint> endpoint_;
  std::function<bool()> launchResult_;
  std::atomic<int> launches_{0};
  std::atomic<int> inProcessServers_{0};
  int inputWrite_ = -1;
  int outputRead_ = -1;
  int errorRead_ = -1;
  std::future<void> run_;
};

const char kLaunching[] = "glimmerpad: launching app for shared-state MCP…";
const char kUnavailable[] = "glimmerpad: app host unavailable — serving MCP in-process";
const char kUnreachable[] = "glimmerpad: host unreachable — falling back in-process";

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
    vm::MCPHTTPServer gone(std::make_shared<vm::MCPServer>(std::make_shared<vm::ToolHandler>()), kToken, 1024, 1s);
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
  EXPECT_EQ(diagnostics(), (std::vector<std::string>{"glimmerpad: app is running; waiting for its MCP host…",
                                                     kUnavailable}));
  EXPECT_EQ(launches_, 0);
}

TEST_F(Launcher, ServesInProcessWhenTheApplicationCannotBeStarted) {
  launchResult_ = [] { return false; };
  EXPECT_LT(servedInProcess(), 1000ms) << "nothing to wait for";
}

TEST_F(Launcher, ServesInProcessWhenTheApplicationNeverComesUp) {
  launchResult_ = [] { return true; };
  EXPECT_GE(servedInProcess(), 1500ms) << "waits its whole time for a record";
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

  host_.reset();  // the application is gone: its port refuses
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
                               firstProxying, kUnreachable,
                               "glimmerpad: app host answers again — proxying MCP to http://127.0.0.1:" +
                                   std::to_string(port_) + "/mcp"}));
  EXPECT_EQ(inProcessServers_, 1);
}

TEST_F(Launcher, AWrongTokenMeansInProcessUntilTheRecordChanges) {
  startHost();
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
