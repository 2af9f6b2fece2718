#pragma once
// The `--mcp` launcher run on pipes in this process, with the application's start replaced by a
// host in this process too: what its tests send, read and check.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QImage>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "HostFixture.h"
#include "TestEnvironment.h"
#include "agent/KeychainManager.h"
#include "agent/MCPEndpoint.h"
#include "agent/MCPLauncher.h"
#include "platform/fake/FakeSecretStore.h"
#include "recording/ScreenRecorder.h"

namespace bridge_test {

using namespace std::chrono_literals;
using nlohmann::json;

inline const std::string kInit = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})";
inline const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
inline const std::string kList = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";
inline std::string ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})"; }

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

  // A fake desktop of one display with a window to record ("Firefox") at `frame`, all `colour`;
  // recordings save no video.
  void installDesktopWithFirefox(QRect frame, Qt::GlobalColor colour) {
    desktop_ = vm::FakeDesktop::install();
    desktop_->addDisplay(1, QRectF(0, 0, 640, 480));
    QImage pixels(frame.size(), QImage::Format_RGB32);
    pixels.fill(colour);
    desktop_->addApplicationWindow(100, "Firefox", 11, "Docs", QRectF(frame), pixels);
    vm::StorageManager::shared().setSaveRawVideo(false);
  }

  // An application (a new run each time, with a start time of its own): its host with `token`
  // on `port` (0: a free one), a window to record ("Firefox"), and its record in the endpoint
  // file.
  void startApp(const std::string& token = kToken, int port = 0) {
    installDesktopWithFirefox(QRect(20, 20, 400, 300), Qt::gray);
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

inline const char kLaunching[] = "glimmerpad: launching app for shared-state MCP…";
inline const char kUnreachable[] = "glimmerpad: host unreachable — falling back in-process";

inline std::string toolCall(int id, const std::string& name) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + name +
         R"(","arguments":{}}})";
}

// The texts of a tool call's reply.
inline std::vector<std::string> textsOf(const std::string& reply) {
  std::vector<std::string> texts;
  const json message = json::parse(reply, nullptr, false);
  if (!message.is_object() || !message.contains("result")) return texts;
  for (const json& item : message["result"].value("content", json::array())) texts.push_back(item.value("text", ""));
  return texts;
}

// A recording folder whose process was killed: its in-progress record, held by nobody.
inline QString interruptedRecording(const QString& id) {
  const QString dir = glimmerpad_test::testHome() + "/sessions/" + id;
  EXPECT_TRUE(QDir().mkpath(dir));
  EXPECT_TRUE(glimmerpad_test::writeFile(dir + "/.recording.json", R"({"sessionId":")" + id.toUtf8() + R"("})"));
  return dir;
}

inline std::string toolCall(int id, const std::string& name, const json& arguments) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", arguments}}}}
      .dump();
}

// The session id a start_recording reply names.
inline std::string sessionIdIn(const std::string& reply) {
  const std::vector<std::string> texts = textsOf(reply);
  const std::string label = "Session ID: ";
  const size_t at = texts.empty() ? std::string::npos : texts[0].find(label);
  if (at == std::string::npos) return {};
  const size_t end = texts[0].find('\n', at);
  return texts[0].substr(at + label.size(), end == std::string::npos ? std::string::npos : end - at - label.size());
}

}  // namespace bridge_test
