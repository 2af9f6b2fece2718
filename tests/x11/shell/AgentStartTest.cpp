// An agent's `glimmerpad --mcp` as an MCP client starts it (a small environment): the app it
// starts on a fresh home takes nothing from the person (their window keeps the keyboard, no
// wizard opens over it) and writes its lines to its log file; an app killed during the agent's
// recording, or quit, is found again by the next call, whose reply says what was lost.
#include <QFile>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>

#include "ShellProcess.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "agent/MCPEndpoint.h"
#include "core/StorageManager.h"

namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;
using namespace std::chrono_literals;
using nlohmann::json;

// A `--mcp` process with an MCP client's environment: lines in, reply lines out.
class Agent {
 public:
  Agent() {
    process_.setProcessEnvironment(mcpClientEnvironment());
    process_.start(glimmerpadPath(), {"--mcp"});
    process_.waitForStarted(10000);
  }
  ~Agent() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) process_.kill();
    for (qint64 pid : applicationsInTestHome()) ::kill(pid_t(pid), SIGTERM);
    waitUntil([] { return applicationsInTestHome().isEmpty(); }, 15s);
  }
  // The reply to one request line.
  json call(const std::string& request, std::chrono::milliseconds timeout = 40s) {
    process_.write(QByteArray::fromStdString(request + "\n"));
    if (!waitUntil([&] {
          errors_ += process_.readAllStandardError();
          return process_.canReadLine();
        }, timeout))
      return json();
    return json::parse(process_.readLine().toStdString(), nullptr, false);
  }
  json tool(int id, const std::string& name, const json& arguments = json::object()) {
    return call(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                     {"params", {{"name", name}, {"arguments", arguments}}}}.dump());
  }
  QByteArray errors() {
    errors_ += process_.readAllStandardError();
    return errors_;
  }

 private:
  QProcess process_;
  QByteArray errors_;
};

std::vector<std::string> textsOf(const json& reply) {
  std::vector<std::string> texts;
  if (!reply.is_object() || !reply.contains("result")) return texts;
  for (const json& item : reply["result"].value("content", json::array())) texts.push_back(item.value("text", ""));
  return texts;
}

QString logText() {
  return QString::fromUtf8(glimmerpad_test::readFile(glimmerpad_test::testHome() + "/.local/state/glimmerpad/glimmerpad.log"));
}

QString activeWindow() { return xdotool({"getactivewindow"}); }

bool acceptsConnections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return accepted;
}

TEST(AgentStart, AnAgentsFirstStartLeavesTheKeyboardWithThePersonAndLogsToItsFile) {
  ASSERT_FALSE(vm::StorageManager::shared().hasOnboarded()) << "a fresh home";
  glimmerpad_test::TestWindowProcess person;
  ASSERT_TRUE(person.start({"--title", "Person's Work", "--line-edit"}));
  const QString personWindow = QString::number(person.windowId());
  xdotool({"windowactivate", "--sync", personWindow});
  ASSERT_TRUE(waitUntil([&] { return activeWindow() == personWindow; }));

  Agent agent;
  EXPECT_EQ(agent.call(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), json::parse(R"({"id":1,"jsonrpc":"2.0","result":{}})"))
      << agent.errors().data();
  EXPECT_TRUE(agent.errors().contains("glimmerpad: proxying MCP to")) << agent.errors().data();
  // The app started by the agent has nobody reading its standard error: its lines are in its log.
  ASSERT_TRUE(waitUntil([] { return logText().contains("glimmerpad: running."); }, 20s)) << logText().toStdString();
  EXPECT_TRUE(logText().contains("glimmerpad: first launch in the background — the onboarding wizard opens when "
                                 "Glimmerpad is first used"))
      << logText().toStdString();

  // The person goes on typing into their window: every key arrives there.
  xdotool({"type", "--delay", "20", "keys stay"});
  EXPECT_TRUE(person.waitForLine("text keys stay")) << person.outputLines().join('\n').toStdString();
  EXPECT_EQ(activeWindow(), personWindow) << "the keyboard focus stays with the person";
  EXPECT_TRUE(xdotool({"search", "--onlyvisible", "--name", "^Welcome to Glimmerpad$"}).isEmpty())
      << "no wizard over the person's work";
  EXPECT_FALSE(vm::StorageManager::shared().hasOnboarded()) << "the wizard still waits for the person";
}

// The agent records a window through its `--mcp`; then the app goes (killed, or quit). The next
// call starts a new app, reaches it, and its reply names the recording that was running.
TEST(AgentStart, TheNextCallAfterTheAppIsLostReachesANewAppAndNamesTheRecording) {
  struct Case {
    const char* name;
    int signal;
    std::vector<std::string> noteParts;  // besides the session's id and folder
  };
  const std::vector<Case> cases = {
      {"killed", SIGKILL, {"ended unexpectedly", "a new one was started", "was interrupted"}},
      {"quit", SIGTERM, {"quit;", "a new one was started", "was stopped and saved at quit"}},
  };
  vm::StorageManager::shared().setHasOnboarded(true);
  glimmerpad_test::TestWindowProcess window;
  ASSERT_TRUE(window.start({"--class", "MoverApp", "--title", "Mover", "--geometry", "400x300+120+140",
                            "--moving-block", "300"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Agent agent;
    const json started = agent.tool(1, "start_recording", {{"app_name", "moverapp"}, {"interval_ms", 100}});
    const std::vector<std::string> startTexts = textsOf(started);
    ASSERT_FALSE(startTexts.empty()) << started.dump() << agent.errors().data();
    const std::string idLine = "Session ID: ";
    const size_t at = startTexts[0].find(idLine);
    ASSERT_NE(at, std::string::npos) << startTexts[0];
    const std::string id = startTexts[0].substr(at + idLine.size(), startTexts[0].find('\n', at) - at - idLine.size());
    const QString dir = glimmerpad_test::testHome() + "/.glimmerpad/sessions/" + QString::fromStdString(id);
    ASSERT_TRUE(waitUntil([&] { return !QDir(dir).entryList({"change-*.png"}, QDir::Files).isEmpty(); }, 20s));

    const QList<qint64> before = applicationsInTestHome();
    ASSERT_EQ(before.size(), 1);
    const std::optional<vm::MCPEndpointInfo> record =
        vm::MCPEndpoint::readFile(glimmerpad_test::testHome() + "/.glimmerpad/mcp-endpoint.json");
    ASSERT_TRUE(record);
    ::kill(pid_t(before.first()), c.signal);
    // Gone for good: its port refuses (a call racing the end of the process may be taken and
    // never answered, which the reply would call an unknown outcome).
    ASSERT_TRUE(waitUntil([&] {
      return !applicationsInTestHome().contains(before.first()) && !acceptsConnections(record->port);
    }, 20s));

    const json polled = agent.tool(2, "poll_recording");
    const std::vector<std::string> texts = textsOf(polled);
    ASSERT_EQ(texts.size(), 2u) << polled.dump() << agent.errors().data();
    for (const std::string& part : c.noteParts) EXPECT_NE(texts[0].find(part), std::string::npos) << part << " in " << texts[0];
    EXPECT_NE(texts[0].find("session " + id), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(dir.toStdString()), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "Not recording. Call start_recording first.");
    const QList<qint64> after = applicationsInTestHome();
    EXPECT_EQ(after.size(), 1);
    EXPECT_FALSE(after.contains(before.first())) << "a new app answers";
    const std::vector<std::string> next = textsOf(agent.tool(3, "get_annotations"));
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0].find("Note: the Glimmerpad app"), std::string::npos) << "said once: " << next[0];
  }
}

}  // namespace
