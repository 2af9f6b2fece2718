// The `--mcp` launcher when the application it relays to goes: started again, replaced by
// another application, slow to start, ended in the middle of a request; what the session is
// told of what was lost, and a recording served here while no application answered.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <sys/socket.h>

#include "LauncherFixture.h"
#include "RawSocket.h"

using namespace bridge_test;

namespace {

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
  installDesktopWithFirefox(QRect(10, 10, 200, 100), Qt::darkGreen);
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

}  // namespace
