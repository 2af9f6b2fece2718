// Quitting while work is under way: the person's recording whose stop is slow, and an agent's
// drawing whose tool call still needs the main thread. Each case runs in a child process that
// ends the way the application does after its run: the parts are taken down when nothing runs
// any more and the process exits through its static destructors, or, when work is still under
// way past the quit's bound, it ends at once. Under the sanitizers a thread left running under
// that tear-down is a failure (or a hang) of the child.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "../recording/RecordingFixture.h"
#include "agent/DrawingReviewOpener.h"
#include "agent/MCPHTTPServer.h"
#include "agent/MCPLauncher.h"
#include "agent/MCPServer.h"
#include "core/KeyboardShortcuts.h"
#include "core/StorageManager.h"
#include "agent/ToolHandler.h"
#include "app/AppDelegate.h"
#include "app/MenuBarApplication.h"
#include "platform/CaptureDevices.h"
#include "platform/fake/FakeCompositorInfo.h"
#include "recordingwindows/HumanRecordingWorkflow.h"
#include "recordingwindows/RecordingTargetPicker.h"

using namespace recording_test;
using glimmerpad_test::waitUntil;

namespace {

const std::string kToken(64, 'q');

// Picks the whole first display as soon as it is shown.
class FullScreenPicker : public vm::RecordingTargetPicker {
 public:
  void show(Completion completion) override { completion(vm::RecordingTarget::fullScreen(1)); }
};

// The application's MCP host as the shell drives it, around a real loopback host on a port away
// from the application's range.
class LoopbackHost : public vm::McpHostService {
 public:
  explicit LoopbackHost(std::shared_ptr<vm::MCPServer> server)
      : host_(std::move(server), kToken, 1 << 20, std::chrono::seconds(30)) {}
  std::optional<int> start(int, int) override {
    const int base = 20000 + int(::getpid() % 20000);
    return host_.start(base, 50);
  }
  void stop() override { host_.stop(); }
  bool hasCallsRunning() const override { return host_.isHandlingCalls(); }
  QString token() override { return QString::fromStdString(kToken); }
  void writeEndpoint(const vm::McpEndpointRecord&) override {}
  void removeEndpoint() override {}

 private:
  vm::MCPHTTPServer host_;
};

// The screens an agent's drawing is shown on. The person quits just as the drawing's tool call
// asks whether a screen is there (on the main thread, while the call waits for the answer).
class QuittingScreens : public vm::DrawingReviewOpener {
 public:
  bool canOpen() const override {
    if (quit) quit();
    return true;
  }
  void openForReview(const vm::PresentSessionBundle&, const QString&) override { ++opened; }
  std::function<void()> quit;
  std::atomic<int> opened{0};
};

class QuitTest : public RecorderTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RecorderTest::SetUp();
    // The child process of a death test is not told of the test's start: it sets up its own fakes.
    compositor_ = vm::FakeCompositorInfo::install(false);
  }

  // The person's recording workflow and the delegate over the recorder of the fixture.
  void build(std::chrono::milliseconds quitBound) {
    recorder_.reset();
    shared_ = std::make_shared<vm::ScreenRecorder>(vm::StorageManager::shared(), frames_, writer_,
                                                   vm::ScreenRecorder::Ticks::manual);
    workflow_ = std::make_shared<vm::HumanRecordingWorkflow>(vm::StorageManager::shared(), shared_,
                                                             std::make_shared<FullScreenPicker>(), nullptr);
    services_.recording = workflow_;
    vm::AppDelegate::Environment env;
    env.storage = &vm::StorageManager::shared();
    env.shortcuts = &vm::KeyboardShortcuts::shared();
    env.services = &services_;
    env.devices = std::make_shared<vm::NoCaptureDevices>();
    env.terminate = [this] { ++terminated_; };
    env.quitBound = quitBound;
    delegate_ = std::make_unique<vm::AppDelegate>(env);
  }

  // Once the quit has ended the run: as after the application's event loop.
  [[noreturn]] void endAsTheApplicationDoes() {
    if (!waitUntil([&] { return terminated_ > 0; }, std::chrono::seconds(20))) {
      std::fputs("the quit did not end the run\n", stderr);
      std::_Exit(3);
    }
    vm::endRunUnlessWorkRuns(*delegate_);
    delegate_.reset();
    services_ = {};
    workflow_.reset();
    shared_.reset();
    std::fputs("parts taken down\n", stderr);
    std::exit(0);
  }

  std::shared_ptr<vm::ScreenRecorder> shared_;
  std::shared_ptr<vm::HumanRecordingWorkflow> workflow_;
  vm::AppServices services_;
  std::unique_ptr<vm::AppDelegate> delegate_;
  int terminated_ = 0;
  std::shared_ptr<vm::FakeCompositorInfo> compositor_;
};

// Whatever recording runs at quit is stopped the usual way, so its folder gets its end frame and
// manifest: the person's (with its summary), an agent's, or none.
TEST_F(QuitTest, TheQuitStopsWhicheverRecordingRuns) {
  const struct {
    const char* name;
    QString source;  // who started the recording; empty: none runs
  } cases[] = {{"the person's", "human"}, {"an agent's", "mcp"}, {"none", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    build(std::chrono::seconds(10));
    terminated_ = 0;
    if (c.source == "human") {
      delegate_->toggleRecording();
      ASSERT_TRUE(waitUntil([&] { return workflow_->isRecording(); }));
    } else if (c.source == "mcp") {
      shared_->startRecording(vm::RecordingTarget::window("Firefox", kWindowId), 1000, "mcp");
    }
    const std::optional<QString> dir = shared_->currentSessionDir();
    delegate_->quit();
    ASSERT_TRUE(waitUntil([&] { return terminated_ == 1; }));
    EXPECT_FALSE(shared_->isRecording());
    EXPECT_FALSE(workflow_->isRecording());
    EXPECT_FALSE(delegate_->workStillRunning());
    if (!c.source.isEmpty()) {
      ASSERT_TRUE(dir);
      EXPECT_TRUE(QFile::exists(*dir + "/SESSION.md"));
    }
    // No recording starts once the quit has begun.
    workflow_->toggleRecording();
    EXPECT_FALSE(workflow_->isStartingRecording());
    delegate_.reset();
  }
}

TEST_F(QuitTest, QuittingDuringARecordingsStopEndsWithinTheBound) {
  const struct {
    const char* name;
    bool slowStop;  // the stop's end frame does not come: it outlasts the bound
    std::chrono::milliseconds bound;
    const char* output;
  } cases[] = {
      {"stop within the bound", false, std::chrono::seconds(15), "human recording stopped.*parts taken down"},
      {"stop past the bound", true, std::chrono::milliseconds(400),
       "recording did not finish stopping in time; quitting.*glimmerpad: ending with work still under way"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto quitWhileStopping = [&] {
      build(c.bound);
      delegate_->toggleRecording();
      if (!waitUntil([&] { return workflow_->isRecording(); })) std::_Exit(4);
      if (c.slowStop) frames_->hold();
      delegate_->quit();
      endAsTheApplicationDoes();
    };
    EXPECT_EXIT(quitWhileStopping(), ::testing::ExitedWithCode(0), c.output);
  }
}

TEST_F(QuitTest, QuittingDuringAnAgentsDrawingLetsItsCallFinishFirst) {
  auto quitWhileDrawing = [&] {
        build(std::chrono::seconds(15));
        auto screens = std::make_shared<QuittingScreens>();
        screens->quit = [this] { delegate_->quit(); };
        auto host = std::make_shared<LoopbackHost>(
            std::make_shared<vm::MCPServer>(
                std::make_shared<vm::ToolHandler>(vm::StorageManager::shared(), shared_, screens)));
        services_.mcpHost = host;
        const std::optional<int> port = host->start(0, 0);
        if (!port) std::_Exit(5);
        vm::MCPEndpointInfo endpoint;
        endpoint.port = *port;
        endpoint.url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(*port);
        endpoint.token = host->token();
        const std::string call =
            R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"annotate_understanding",)"
            R"("arguments":{"strokes":[{"kind":"box","frame":{"type":"region","x":0,"y":0,"width":100,)"
            R"("height":100},"start":{"x":10,"y":10},"end":{"x":60,"y":60}}]}}})";
        std::optional<std::string> reply;
        std::thread agent([&] { reply = vm::MCPLauncher::forward(call, endpoint, std::chrono::seconds(20)); });
        // The quit comes while the call waits for the main thread; the run goes on until the call
        // has shown its drawing and answered.
        const bool ended = waitUntil([&] { return terminated_ > 0; }, std::chrono::seconds(20));
        agent.join();
        if (!ended || screens->opened != 1 || !reply || reply->find("Annotated the screen") == std::string::npos) {
          std::fprintf(stderr, "ended %d, opened %d, reply %s\n", int(ended), int(screens->opened),
                       reply ? reply->c_str() : "none");
          std::_Exit(6);
        }
        endAsTheApplicationDoes();
  };
  EXPECT_EXIT(quitWhileDrawing(), ::testing::ExitedWithCode(0), "parts taken down");
}

}  // namespace
