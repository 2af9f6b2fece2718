// An agent's `glimmerpad --mcp` as an MCP client starts it (a small environment): the app it
// starts on a fresh home takes nothing from the person (their window keeps the keyboard, no
// wizard opens over it) and writes its lines to its log file; an app killed during the agent's
// recording, or quit, is found again by the next call, whose reply says what was lost, as is an
// app that another one replaced; nothing found in the data folder holds the launcher up.
#include <QFile>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <optional>

#include "FifoGuard.h"
#include "PerlLockHolder.h"
#include "ShellProcess.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "agent/MCPEndpoint.h"
#include "core/StorageManager.h"
#include "platform/FileLocks.h"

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

QString recordPath() { return glimmerpad_test::testHome() + "/.glimmerpad/mcp-endpoint.json"; }

// The pid the endpoint record names, once it names another than `other`.
qint64 waitForRecordOfAnotherApp(qint64 other) {
  qint64 pid = 0;
  waitUntil([&] {
    const std::optional<vm::MCPEndpointInfo> record = vm::MCPEndpoint::readFile(recordPath());
    pid = record && record->pid != other ? record->pid : 0;
    return pid != 0;
  }, 30s);
  return pid;
}

std::string sessionIdOf(const json& started) {
  const std::vector<std::string> texts = textsOf(started);
  const std::string label = "Session ID: ";
  const size_t at = texts.empty() ? std::string::npos : texts[0].find(label);
  if (at == std::string::npos) return {};
  return texts[0].substr(at + label.size(), texts[0].find('\n', at) - at - label.size());
}

// The app the agent's session used is killed during its recording and another takes its place
// before the session's next call: the person starts Glimmerpad again from a terminal, or another
// agent's launcher starts it. The next call goes to that app (nothing is served, nothing recorded
// inside the `--mcp` process), its first reply names the recording that was running and its
// folder, and stop_recording then says what became of it.
TEST(AgentStart, AnAppThatTookTheKilledOnesPlaceServesTheSessionWhichHearsWhatWasLost) {
  vm::StorageManager::shared().setHasOnboarded(true);
  glimmerpad_test::TestWindowProcess window;
  ASSERT_TRUE(window.start({"--class", "MoverApp", "--title", "Mover", "--geometry", "400x300+120+140",
                            "--moving-block", "300"}));
  for (const bool byThePerson : {true, false}) {
    SCOPED_TRACE(byThePerson ? "started again by the person" : "started again by another agent's call");
    Agent agent;
    Agent other;
    ASSERT_EQ(other.call(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), json::parse(R"({"id":1,"jsonrpc":"2.0","result":{}})"));
    const std::string id = sessionIdOf(agent.tool(1, "start_recording", {{"app_name", "moverapp"}, {"interval_ms", 100}}));
    ASSERT_FALSE(id.empty()) << agent.errors().data();
    const QString dir = glimmerpad_test::testHome() + "/.glimmerpad/sessions/" + QString::fromStdString(id);
    ASSERT_TRUE(waitUntil([&] { return !QDir(dir).entryList({"change-*.png"}, QDir::Files).isEmpty(); }, 20s));

    const QList<qint64> before = applicationsInTestHome();
    ASSERT_EQ(before.size(), 1);
    const std::optional<vm::MCPEndpointInfo> record = vm::MCPEndpoint::readFile(recordPath());
    ASSERT_TRUE(record);
    ::kill(pid_t(before.first()), SIGKILL);
    // Gone for good: its port refuses (a call racing the end of the process may be taken and never
    // answered, which the reply would call a request the app may have carried out).
    ASSERT_TRUE(waitUntil([&] {
      return !applicationsInTestHome().contains(before.first()) && !acceptsConnections(record->port);
    }, 20s));
    std::unique_ptr<AppProcess> person;
    if (byThePerson) {
      person = std::make_unique<AppProcess>();
    } else {
      EXPECT_EQ(other.call(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"),
                json::parse(R"({"id":2,"jsonrpc":"2.0","result":{}})"));
    }
    const qint64 replacing = waitForRecordOfAnotherApp(before.first());
    ASSERT_NE(replacing, 0);

    const std::vector<std::string> listed = textsOf(agent.tool(3, "list_windows"));
    ASSERT_EQ(listed.size(), 2u) << agent.errors().data();
    EXPECT_NE(listed[0].find("Note: the Glimmerpad app this session was using "), std::string::npos) << listed[0];
    EXPECT_NE(listed[0].find("session " + id), std::string::npos) << listed[0];
    EXPECT_NE(listed[0].find(dir.toStdString()), std::string::npos) << listed[0];
    EXPECT_NE(listed[1].find("MoverApp"), std::string::npos) << listed[1];

    const std::vector<std::string> stopped = textsOf(agent.tool(4, "stop_recording"));
    ASSERT_EQ(stopped.size(), 2u) << agent.errors().data();
    EXPECT_EQ(stopped[0], "Error: Invalid arguments: Not recording.");
    EXPECT_NE(stopped[1].find("The recording this session started (session " + id +
                              ") was interrupted when the Glimmerpad app it ran in ended"),
              std::string::npos)
        << stopped[1];
    EXPECT_NE(stopped[1].find(dir.toStdString()), std::string::npos) << stopped[1];

    // A new recording runs in the app that answers, not in the `--mcp` process.
    const std::string next = sessionIdOf(agent.tool(5, "start_recording", {{"app_name", "moverapp"}, {"interval_ms", 100}}));
    ASSERT_FALSE(next.empty()) << agent.errors().data();
    const QString nextRecord =
        glimmerpad_test::testHome() + "/.glimmerpad/sessions/" + QString::fromStdString(next) + "/.recording.json";
    ASSERT_TRUE(waitUntil([&] { return vm::isFileLockHeld(nextRecord); }));
    for (pid_t holder : vm::fileLockHolders(nextRecord)) EXPECT_EQ(holder, pid_t(replacing)) << "recorded by the app";
    EXPECT_FALSE(textsOf(agent.tool(6, "stop_recording")).empty());
    const QByteArray errors = agent.errors();
    EXPECT_FALSE(errors.contains("in-process")) << errors.data();
    EXPECT_TRUE(errors.contains("glimmerpad: proxying MCP to")) << errors.data();
    EXPECT_EQ(applicationsInTestHome(), QList<qint64>{replacing});
    EXPECT_TRUE(logText().contains(QString("(--mcp "))) << "the launchers' decisions are in the log file";
  }
}

// Whatever lies at the endpoint record's place (a FIFO, a link, a sparse 3 GB file), or a lock that
// a child of an ended process keeps while the id the kernel names for it is another live process:
// the launcher answers at once and starts the app, which runs.
TEST(AgentStart, NothingInTheDataFolderHoldsTheLauncherUp) {
  vm::StorageManager::shared().setHasOnboarded(true);
  const QString folder = glimmerpad_test::testHome() + "/.glimmerpad";
  const QString whole = glimmerpad_test::testHome() + "/whole-record.json";
  struct Case {
    const char* name;
    std::function<bool()> plant;
  };
  std::unique_ptr<glimmerpad_test::PerlLockHolder> lockKeeper;
  const std::vector<Case> cases = {
      {"a FIFO at the record", [&] { return glimmerpad_test::makeFifo(recordPath()); }},
      {"a link at the record",
       [&] {
         const QByteArray text = R"({"pid":1,"port":47600,"startedAt":"2026-01-01T00:00:00Z","token":")" +
                                 QByteArray(64, 'a') + R"(","url":"http://127.0.0.1:47600/mcp","version":"0.1.0"})";
         return glimmerpad_test::writeFile(whole, text) && QFile::link(whole, recordPath());
       }},
      {"a sparse 3 GB file at the record",
       [&] {
         return glimmerpad_test::writeFile(recordPath(), "{") &&
                ::truncate(QFile::encodeName(recordPath()).constData(), 3ll << 30) == 0;
       }},
      {"a lock kept by a child whose taker's id is another live process",
       [&] {
         lockKeeper = std::make_unique<glimmerpad_test::PerlLockHolder>(folder + "/.gui.lock", true);
         return waitUntil([&] {
           return vm::isFileLockHeld(folder + "/.gui.lock") && !vm::holdsFileLock(lockKeeper->pid(), folder + "/.gui.lock");
         }, 10s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(recordPath());
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(c.plant());
    {
      Agent agent;
      const json reply = agent.call(
          R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
      EXPECT_EQ(reply.value("id", 0), 1) << reply.dump() << agent.errors().data();
      const QByteArray errors = agent.errors();
      EXPECT_TRUE(errors.contains("glimmerpad: launching app for shared-state MCP…")) << errors.data();
      EXPECT_FALSE(errors.contains("app is running; waiting")) << errors.data();
      EXPECT_TRUE(errors.contains("glimmerpad: proxying MCP to")) << "the app started and answers: " << errors.data();
      EXPECT_EQ(applicationsInTestHome().size(), 1);
    }
    lockKeeper.reset();
  }
}

}  // namespace
