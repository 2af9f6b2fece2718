// The `--mcp` launcher's road through its scenarios, with the application start replaced:
// a healthy record, no record, a stale one, a start that fails or never comes up, the host
// going away mid-session, a record that vanishes, and the end of input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "HostFixture.h"
#include "RawSocket.h"
#include "TestEnvironment.h"
#include "agent/KeychainManager.h"
#include "agent/MCPEndpoint.h"
#include "agent/MCPLauncher.h"
#include "recording/ScreenRecorder.h"
#include "platform/fake/FakeSecretStore.h"

using namespace bridge_test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::string kInit = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})";
const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
const std::string kList = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";
std::string ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})"; }

// Reads what a descriptor delivers, a line at a time, each wait bounded (a bound no loaded
// machine reaches: an 8 MiB message takes seconds under ThreadSanitizer).
class LineSource {
 public:
  explicit LineSource(int fd) : fd_(fd) {}
  // The bound only ends a wait that fails: a loaded machine relaying 8 MiB lines under the
  // sanitizers took over 10 s for one.
  std::optional<std::string> line(std::chrono::milliseconds timeout = 60s) {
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
      const bool started = launchResult_ ? launchResult_() : false;
      return vm::MCPLauncher::LaunchAttempt{started, started ? "" : kNotStarted, launchEnded_};
    };
    // The application runs while its host does (the single-instance lock of the real one); a
    // record names it while it carries its start time.
    environment_.appRunning = [this] { return appAlive_.load(); };
    environment_.appAlive = [this](const vm::MCPEndpointInfo& record) {
      std::lock_guard lock(mutex_);
      return appAlive_ && record.startedAt == appStartedAt_;
    };
    environment_.log = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      logged_.push_back(line);
    };
    environment_.sessionsDir = [] { return glimmerpad_test::testHome() + "/sessions"; };
    environment_.makeServer = [this] {
      ++inProcessServers_;
      return std::make_shared<vm::MCPServer>(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared()));
    };
    appAlive_ = false;
    appStartedAt_ = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    logged_.clear();
    launches_ = 0;
    inProcessServers_ = 0;
    launchResult_ = nullptr;
    launchEnded_ = nullptr;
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
    endedApps_.clear();
  }

  // An application (a new run each time, with a start time of its own): its host with `token`
  // on `port` (0: a free one), a window to record ("Firefox"), and its record in the endpoint
  // file.
  void startApp(const std::string& token = kToken, int port = 0) {
    desktop_ = vm::FakeDesktop::install();
    desktop_->addDisplay(1, QRectF(0, 0, 640, 480));
    QImage pixels(400, 300, QImage::Format_RGB32);
    pixels.fill(Qt::gray);
    desktop_->addApplicationWindow(100, "Firefox", 11, "Docs", QRectF(20, 20, 400, 300), pixels);
    vm::StorageManager::shared().setSaveRawVideo(false);
    // Captures only when asked: a recording of an application that is gone stays as it was.
    auto recorder = std::make_shared<vm::ScreenRecorder>(vm::StorageManager::shared(), nullptr, nullptr,
                                                         vm::ScreenRecorder::Ticks::manual);
    server_ = std::make_shared<vm::MCPServer>(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared(), recorder));
    host_ = std::make_unique<vm::MCPHTTPServer>(server_, token, 8 * 1024 * 1024, 30s);
    std::optional<int> taken = port ? host_->start(port, 1) : host_->start(randomPortBase(), 50);
    ASSERT_TRUE(taken);
    port_ = *taken;
    {
      std::lock_guard lock(mutex_);
      appStartedAt_ = QDateTime::currentDateTimeUtc().addSecs(++appRuns_).toString(Qt::ISODate);
    }
    endpoint_->write(recordFor(port_, token));
    appAlive_ = true;
  }
  // The application ends: its host and lock go; `quit` removes its record as a quit does. What
  // it was doing (a recording) is left as it was, as a killed process leaves it.
  void endApp(bool quit) {
    appAlive_ = false;
    host_.reset();
    if (server_) endedApps_.push_back(std::move(server_));
    if (quit) endpoint_->remove();
  }
  // A record of this process, as the application running now writes it.
  vm::MCPEndpointInfo recordFor(int port, const std::string& token, int32_t pid = int32_t(::getpid())) {
    std::lock_guard lock(mutex_);
    return vm::MCPEndpointInfo{QStringLiteral("http://127.0.0.1:%1/mcp").arg(port), port,
                               QString::fromStdString(token), pid, "0.1.0", appStartedAt_};
  }
  std::vector<std::string> logged() {
    std::lock_guard lock(mutex_);
    return logged_;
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
  std::chrono::steady_clock::duration servedInProcess(const std::string& why) {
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
                                                       unavailable(why)}));
    EXPECT_EQ(launches_, 1);
    EXPECT_EQ(inProcessServers_, 1);
    return took;
  }
  std::string proxyingLine() const { return "glimmerpad: proxying MCP to http://127.0.0.1:" + std::to_string(port_) + "/mcp"; }

  static std::string unavailable(const std::string& why) {
    return "glimmerpad: app host unavailable (" + why + ") — serving MCP in-process";
  }

  static constexpr const char* kNotStarted = "this test starts no app";
  vm::MCPLauncher::Environment environment_;
  std::unique_ptr<vm::MCPEndpoint> endpoint_;
  std::function<bool()> launchResult_;
  std::function<std::optional<std::string>()> launchEnded_;
  std::atomic<bool> appAlive_{false};
  std::mutex mutex_;
  QString appStartedAt_;
  int appRuns_ = 0;
  std::vector<std::string> logged_;
  std::vector<std::shared_ptr<vm::MCPServer>> endedApps_;
  std::atomic<int> launches_{0};
  std::atomic<int> inProcessServers_{0};
  int inputWrite_ = -1;
  int outputRead_ = -1;
  int errorRead_ = -1;
  std::future<void> run_;
};

const char kLaunching[] = "glimmerpad: launching app for shared-state MCP…";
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

std::string toolCall(int id, const std::string& name) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + name +
         R"(","arguments":{}}})";
}

// The texts of a tool call's reply.
std::vector<std::string> textsOf(const std::string& reply) {
  std::vector<std::string> texts;
  const json message = json::parse(reply, nullptr, false);
  if (!message.is_object() || !message.contains("result")) return texts;
  for (const json& item : message["result"].value("content", json::array())) texts.push_back(item.value("text", ""));
  return texts;
}

// A recording folder whose process was killed: its in-progress record, held by nobody.
QString interruptedRecording(const QString& id) {
  const QString dir = glimmerpad_test::testHome() + "/sessions/" + id;
  EXPECT_TRUE(QDir().mkpath(dir));
  EXPECT_TRUE(glimmerpad_test::writeFile(dir + "/.recording.json", R"({"sessionId":")" + id.toUtf8() + R"("})"));
  return dir;
}

// The application the session used is gone: the next call starts a new one (as the launcher's
// own start does), reaches it, and its reply first says what was lost; later replies say
// nothing more. A killed application leaves its record and its interrupted recording; a quit
// removes the record.
TEST_F(Launcher, AnAppThatIsGoneIsStartedAgainAndTheFirstReplySaysWhatWasLost) {
  struct Case {
    const char* name;
    bool quit;
    bool recording;
    std::vector<std::string> noteParts;
  };
  const QString sessions = glimmerpad_test::testHome() + "/sessions/";
  const std::vector<Case> cases = {
      {"killed during a recording", false, true,
       {"ended unexpectedly", "a new one was started", "session 2026-12-15_10-00-00-recording-xterm",
        "was interrupted", (sessions + "2026-12-15_10-00-00-recording-xterm").toStdString()}},
      {"quit without a recording", true, false, {"Glimmerpad app this session was using quit", "a new one was started"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    QDir(sessions).removeRecursively();
    startApp();
    launch();
    LineSource output(outputRead_);
    send(ping(1) + "\n");
    EXPECT_EQ(output.line(), R"({"id":1,"jsonrpc":"2.0","result":{}})");

    endApp(c.quit);
    if (c.recording) interruptedRecording("2026-12-15_10-00-00-recording-xterm");
    launchResult_ = [this] {
      startApp();
      return true;
    };
    send(ping(2) + "\n" + toolCall(3, "poll_recording") + "\n" + toolCall(4, "poll_recording") + "\n");
    EXPECT_EQ(output.line(), R"({"id":2,"jsonrpc":"2.0","result":{}})") << "a reply without text waits for the note";
    const std::vector<std::string> first = textsOf(output.line().value_or(""));
    ASSERT_EQ(first.size(), 2u);
    for (const std::string& part : c.noteParts) EXPECT_NE(first[0].find(part), std::string::npos) << part << " in: " << first[0];
    if (!c.recording) {
      EXPECT_EQ(first[0].find("recording"), std::string::npos) << first[0];
    }
    EXPECT_EQ(first[1], "Not recording. Call start_recording first.") << "answered by the new app";
    EXPECT_EQ(textsOf(output.line().value_or("")), std::vector<std::string>{"Not recording. Call start_recording first."})
        << "said once";
    endInput();
    EXPECT_EQ(launches_, 1);
    EXPECT_EQ(inProcessServers_, 0) << "served by the new app, not here";
    const std::vector<std::string> lines = diagnostics();
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], c.quit ? "glimmerpad: the app quit; starting it again"
                               : "glimmerpad: the app ended unexpectedly; starting it again");
    EXPECT_EQ(lines[3], proxyingLine());
  }
}

// No application can be started: the call is served here, and its reply says that it comes
// from a stand-in, why, and where the interrupted recording is.
TEST_F(Launcher, AnAppThatCannotBeStartedAgainIsReplacedHereAndTheReplySaysWhy) {
  startApp();
  launch();
  LineSource output(outputRead_);
  send(ping(1) + "\n");
  EXPECT_EQ(output.line(), R"({"id":1,"jsonrpc":"2.0","result":{}})");
  endApp(false);
  const QString dir = interruptedRecording("2026-12-15_11-00-00-recording-full-screen");
  send(toolCall(2, "poll_recording") + "\n");
  const std::vector<std::string> texts = textsOf(output.line().value_or(""));
  ASSERT_EQ(texts.size(), 2u);
  const std::vector<std::string> parts = {std::string("no new one could be started (") + kNotStarted + ")", "stand-in",
                                          "session 2026-12-15_11-00-00-recording-full-screen", dir.toStdString()};
  for (const std::string& part : parts)
    EXPECT_NE(texts[0].find(part), std::string::npos) << part << " in: " << texts[0];
  endInput();
  EXPECT_EQ(inProcessServers_, 1);
}

// A session that went in-process because the application took longer than the wait goes to
// it once its host answers.
TEST_F(Launcher, ASessionServedHereWhileTheAppWasSlowToStartGoesToItOnceItAnswers) {
  std::promise<void> startIt;
  std::shared_future<void> started = startIt.get_future().share();
  std::thread slowApp;
  launchResult_ = [&] {
    slowApp = std::thread([this, started] {
      started.wait();
      startApp();
    });
    return true;
  };
  environment_.timing.launchWait = 300ms;
  desktop_ = vm::FakeDesktop::install();
  launch();
  LineSource output(outputRead_);
  send(ping(1) + "\n");
  EXPECT_EQ(output.line(), R"({"id":1,"jsonrpc":"2.0","result":{}})");
  startIt.set_value();
  slowApp.join();
  send(ping(2) + "\n");
  EXPECT_EQ(output.line(), R"({"id":2,"jsonrpc":"2.0","result":{}})");
  endInput();
  EXPECT_EQ(diagnostics(), (std::vector<std::string>{
                               kLaunching, unavailable("the app's MCP host did not answer within 0.3 s"),
                               "glimmerpad: app host answers again — " + proxyingLine().substr(12)}));
  EXPECT_EQ(inProcessServers_, 1);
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

std::string toolCall(int id, const std::string& name, const json& arguments) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", arguments}}}}
      .dump();
}

// The session id a start_recording reply names.
std::string sessionIdIn(const std::string& reply) {
  const std::vector<std::string> texts = textsOf(reply);
  const std::string label = "Session ID: ";
  const size_t at = texts.empty() ? std::string::npos : texts[0].find(label);
  if (at == std::string::npos) return {};
  const size_t end = texts[0].find('\n', at);
  return texts[0].substr(at + label.size(), end == std::string::npos ? std::string::npos : end - at - label.size());
}

// Another application has taken the place of the one the session used (the person started it
// again from a terminal, or another agent's launcher did): the next call goes to it, and its first
// reply says that the old one ended and names the recording that was running there; when the
// session then asks after that recording, the answer says what became of it. Nothing is served
// in this process. A new record with the same port and token (a token kept in the keyring) is no
// less another application.
TEST_F(Launcher, AnAppThatTookTheUsedOnesPlaceAnswersAndTheSessionHearsWhatWasLost) {
  const std::string otherToken(64, 'c');
  struct Case {
    const char* name;
    bool samePort;
    std::string token;
    bool upDuringTheCall;  // its record comes only once the call found the old app gone
    std::string noteHead;
    std::string lossLine;
  };
  const std::string replaced = "has ended and another Glimmerpad app took its place; that one answers from here on.";
  const std::vector<Case> cases = {
      {"started again by the person: a new port and token", false, otherToken, false, replaced,
       "glimmerpad: another app has taken the place of the one this session used"},
      {"started again by another session: the same port, a new token", true, otherToken, false, replaced,
       "glimmerpad: another app has taken the place of the one this session used"},
      {"the same port and token", true, kToken, false, replaced,
       "glimmerpad: another app has taken the place of the one this session used"},
      {"its record written while the call waits", false, otherToken, true,
       "ended unexpectedly; a new one was started and answers from here on.",
       "glimmerpad: the app ended unexpectedly; starting it again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    environment_.sessionsDir = [] { return vm::StorageManager::shared().sessionsDir(); };
    startApp();
    const int oldPort = port_;
    launch();
    LineSource output(outputRead_);
    send(toolCall(1, "start_recording", {{"app_name", "Firefox"}}) + "\n");
    const std::string id = sessionIdIn(output.line().value_or(""));
    ASSERT_FALSE(id.empty());
    const std::string dir = (vm::StorageManager::shared().sessionsDir() + "/").toStdString() + id;
    const std::string firstProxying = proxyingLine();

    endApp(false);  // killed: its record stays until the new one writes its own
    auto restart = [&] { startApp(c.token, c.samePort ? oldPort : 0); };
    bool restarted = false;
    if (c.upDuringTheCall) {
      environment_.appRunning = [&] {
        if (!restarted) restart();
        restarted = true;
        return true;
      };
    } else {
      restart();
    }

    send(toolCall(2, "list_windows") + "\n");
    const std::vector<std::string> first = textsOf(output.line().value_or(""));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0].find(c.noteHead), std::string::npos) << first[0];
    EXPECT_NE(first[0].find("Its recording (session " + id + ") was interrupted; what it recorded is kept in " + dir),
              std::string::npos)
        << first[0];
    EXPECT_NE(first[1].find("Firefox"), std::string::npos) << "the new app's windows: " << first[1];

    send(toolCall(3, "stop_recording") + "\n" + toolCall(4, "stop_recording") + "\n");
    EXPECT_EQ(textsOf(output.line().value_or("")),
              (std::vector<std::string>{"Error: Invalid arguments: Not recording.",
                                        "The recording this session started (session " + id +
                                            ") was interrupted when the Glimmerpad app it ran in ended; what it "
                                            "recorded is kept in " + dir + "."}));
    EXPECT_EQ(textsOf(output.line().value_or("")), std::vector<std::string>{"Error: Invalid arguments: Not recording."})
        << "said once";
    endInput();
    EXPECT_EQ(launches_, 0) << "the app that runs is not started again";
    EXPECT_EQ(inProcessServers_, 0) << "nothing is served in this process";
    std::vector<std::string> expected = {firstProxying, c.lossLine};
    if (c.upDuringTheCall) expected.push_back("glimmerpad: app is running; waiting for its MCP host…");
    expected.push_back(proxyingLine());
    EXPECT_EQ(diagnostics(), expected);
    EXPECT_EQ(logged(), expected) << "the log file hears the same";
  }
}

// The application the session relays to takes a request and ends before it answers: the reply says
// that it ended during the request and that it may have been carried out (so it is not run again),
// after the note of the loss; the next call goes to the application started again.
TEST_F(Launcher, ARequestDuringWhichTheAppEndsSaysSoAndIsNotRunAgain) {
  struct DyingApp {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    std::thread thread;
  } dying;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int port = randomPortBase(); port < 65000 && !dying.port; ++port) {
    address.sin_port = htons(uint16_t(port));
    if (::bind(dying.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) dying.port = port;
  }
  ASSERT_EQ(::listen(dying.listener, 4), 0);
  // Answers its health check as the application does; ends with the first request to "/mcp",
  // once it has read all of it.
  dying.thread = std::thread([&] {
    for (;;) {
      const int fd = ::accept4(dying.listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::string request;
      char chunk[4096];
      size_t head = std::string::npos;
      size_t length = 0;
      pollfd waiter{fd, POLLIN, 0};
      while (::poll(&waiter, 1, 5000) > 0) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        request.append(chunk, size_t(n));
        if (head == std::string::npos && (head = request.find("\r\n\r\n")) != std::string::npos) {
          const size_t at = request.find("Content-Length: ");
          if (at != std::string::npos && at < head) length = std::stoul(request.substr(at + 16));
        }
        if (head != std::string::npos && request.size() >= head + 4 + length) break;
      }
      if (request.rfind("GET /health", 0) == 0) {
        const std::string body = R"({"ok":true,"server":"glimmerpad","pid":)" + std::to_string(::getpid()) + "}";
        const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + body;
        (void)!::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
        ::close(fd);
        continue;
      }
      appAlive_ = false;
      ::close(fd);
      return;
    }
  });
  endpoint_->write(recordFor(dying.port, kToken));
  appAlive_ = true;
  launchResult_ = [this] {
    startApp();
    return true;
  };
  launch();
  LineSource output(outputRead_);
  send(toolCall(7, "capture_region", {{"x", 0}, {"y", 0}, {"width", 8}, {"height", 8}}) + "\n");
  const json reply = json::parse(output.line().value_or("{}"), nullptr, false);
  EXPECT_EQ(reply["id"], 7);
  EXPECT_EQ(reply["error"]["code"], -32603);
  const std::string message = reply["error"].value("message", "");
  EXPECT_EQ(message.rfind("Note: the Glimmerpad app this session was using ended unexpectedly; a new one was started", 0),
            0u)
      << message;
  EXPECT_NE(message.find("The Glimmerpad app ended while it handled this request; it may have been carried out"),
            std::string::npos)
      << message;
  EXPECT_EQ(message.find("in time"), std::string::npos) << "no time ran out: " << message;
  send(ping(8) + "\n");
  EXPECT_EQ(output.line(), R"({"id":8,"jsonrpc":"2.0","result":{}})");
  endInput();
  EXPECT_EQ(launches_, 1);
  EXPECT_EQ(inProcessServers_, 0) << "the request is not run again here";
  ::shutdown(dying.listener, SHUT_RDWR);
  dying.thread.join();
  ::close(dying.listener);
}

// A recording this process started while no application answered does not run on beside the
// application once it answers: it is stopped and saved, and the next reply says where.
TEST_F(Launcher, ARecordingServedHereStopsWhenTheAppAnswersAgain) {
  launchResult_ = [] { return false; };
  environment_.sessionsDir = [] { return vm::StorageManager::shared().sessionsDir(); };
  desktop_ = vm::FakeDesktop::install();
  desktop_->addDisplay(1, QRectF(0, 0, 640, 480));
  QImage pixels(200, 100, QImage::Format_RGB32);
  pixels.fill(Qt::darkGreen);
  desktop_->addApplicationWindow(100, "Firefox", 11, "Docs", QRectF(10, 10, 200, 100), pixels);
  vm::StorageManager::shared().setSaveRawVideo(false);
  launch();
  LineSource output(outputRead_);
  send(toolCall(1, "start_recording", {{"app_name", "Firefox"}}) + "\n");
  const std::string id = sessionIdIn(output.line().value_or(""));
  ASSERT_FALSE(id.empty()) << "recording here";
  const QString dir = vm::StorageManager::shared().sessionsDir() + "/" + QString::fromStdString(id);

  startApp();
  send(ping(2) + "\n" + toolCall(3, "poll_recording") + "\n");
  EXPECT_EQ(output.line(), R"({"id":2,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(textsOf(output.line().value_or("")),
            (std::vector<std::string>{"Note: the Glimmerpad app answers again, and requests go to it from here on. The "
                                      "recording this session started while the app could not be reached (session " +
                                          id + ") was stopped and saved in " + dir.toStdString() + ".",
                                      "Not recording. Call start_recording first."}));
  EXPECT_TRUE(QFileInfo(dir + "/SESSION.md").isFile()) << "saved as a stop saves it";
  endInput();
  const std::vector<std::string> lines = diagnostics();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "glimmerpad: stopped the recording served here (session " + id + ") as the app answers again"),
            lines.end());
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
