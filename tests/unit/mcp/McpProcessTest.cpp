// The `glimmerpad --mcp` process as an agent host starts it: a bare environment without a
// display, standard error for its one start line, standard output for replies alone, exit
// status 0 when input ends or when the host stops reading.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>

#include <QFile>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnvironment.h"

using nlohmann::json;

namespace {

// No application runs and none can be started without a display: the tools are served here.
const QString kStartLines = QStringLiteral(
    "glimmerpad: starting MCP (smart launcher)\n"
    "glimmerpad: launching app for shared-state MCP…\n"
    "glimmerpad: app host unavailable (no display (DISPLAY is unset) and no glimmerpad.service user unit "
    "is installed) — serving MCP in-process\n");

// What agent hosts pass: HOME, LOGNAME, PATH, SHELL, TERM, USER; no DISPLAY, no XDG folders.
QProcessEnvironment agentHostEnvironment() {
  QProcessEnvironment env;
  env.insert("HOME", glimmerpad_test::testHome());
  env.insert("PATH", qEnvironmentVariable("PATH"));
  env.insert("TERM", "dumb");
  return env;
}

void startMcp(QProcess& process) {
  process.setProcessEnvironment(agentHostEnvironment());
  process.start(QStringLiteral(GLIMMERPAD_BINARY_DIR "/Vistamark/glimmerpad"), {"--mcp"});
  ASSERT_TRUE(process.waitForStarted(10000));
}

TEST(McpProcess, EmptyInputExitsZeroWithOnlyTheStartLine) {
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  startMcp(process);
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
  EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), kStartLines);
}

// The application itself needs a display: without one it says so in one line and ends with
// status 1, instead of Qt's abort.
TEST(McpProcess, TheAppWithoutADisplaySaysSoAndEndsWithStatusOne) {
  struct Case {
    const char* name;
    const char* display;
  };
  for (const Case& c : {Case{"no DISPLAY", nullptr}, Case{"a DISPLAY nobody serves", ":9876"}}) {
    QProcess process;
    QProcessEnvironment env = agentHostEnvironment();
    if (c.display) env.insert("DISPLAY", c.display);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(GLIMMERPAD_BINARY_DIR "/Vistamark/glimmerpad"), {});
    ASSERT_TRUE(process.waitForFinished(20000)) << c.name;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
    EXPECT_EQ(process.exitCode(), 1) << c.name;
    const QString error = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(error.startsWith("glimmerpad: no X display")) << c.name << ": " << error.toStdString();
    EXPECT_TRUE(error.contains("make run")) << c.name;
    EXPECT_EQ(error.count('\n'), 1) << c.name << ": " << error.toStdString();
  }
}

// Started where nobody reads its standard error, the application still leaves its lines in its
// log file: under $XDG_STATE_HOME/glimmerpad/ (~/.local/state by default), private to the user.
TEST(McpProcess, TheAppsLinesAreInItsLogFile) {
  struct Case {
    const char* name;
    QString stateHome;  // empty: not set
    QString logPath;
  };
  const QString home = glimmerpad_test::testHome();
  const std::vector<Case> cases = {
      {"the default state folder", {}, home + "/.local/state/glimmerpad/glimmerpad.log"},
      {"XDG_STATE_HOME", home + "/state", home + "/state/glimmerpad/glimmerpad.log"},
      {"a relative XDG_STATE_HOME is ignored", "state", home + "/.local/state/glimmerpad/glimmerpad.log"},
  };
  for (const Case& c : cases) {
    QFile::remove(c.logPath);
    QProcess process;
    QProcessEnvironment env = agentHostEnvironment();
    if (!c.stateHome.isEmpty()) env.insert("XDG_STATE_HOME", c.stateHome);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral(GLIMMERPAD_BINARY_DIR "/Vistamark/glimmerpad"), {"--background"});
    ASSERT_TRUE(process.waitForFinished(20000)) << c.name;
    QFile log(c.logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << c.name;
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ glimmerpad: no X display")))
        << c.name << ": " << text.toStdString();
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0)
        << c.name;
  }
}

TEST(McpProcess, ServesToolsWithoutADisplay) {
  QProcess process;
  startMcp(process);
  process.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"
                "\n"
                R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                "\n"
                R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"capture_window","arguments":{"app_name":"x"}}})"
                "\n"
                R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"capture_region","arguments":{"x":0,"y":0,"width":10,"height":10}}})"
                "\n");
  process.closeWriteChannel();
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), kStartLines);

  QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
  ASSERT_EQ(lines.size(), 4);  // three replies and the empty rest after the last line feed
  EXPECT_TRUE(lines[3].isEmpty());
  json init = json::parse(lines[0].toStdString());
  EXPECT_EQ(init["id"], 1);
  EXPECT_EQ(init["result"]["serverInfo"]["name"], "glimmerpad");
  json window = json::parse(lines[1].toStdString());
  EXPECT_EQ(window["id"], 2);
  EXPECT_EQ(window["result"]["isError"], true);
  EXPECT_EQ(window["result"]["content"][0]["text"], "Error: Invalid arguments: No window found for 'x'. Available: ");
  json region = json::parse(lines[2].toStdString());
  EXPECT_EQ(region["result"]["isError"], true);
  EXPECT_TRUE(region["result"]["content"][0]["text"].get<std::string>().starts_with("Error: "));
}

// Starts `glimmerpad --mcp` with the given descriptors as its standard input and output (-1:
// closed) and the test's standard error, in the bare environment of an agent host. Descriptors
// of the test are close-on-exec, so that the child holds no other end of its pipes.
pid_t spawnMcp(int inputFd, int outputFd) {
  const QByteArray home = glimmerpad_test::testHome().toLocal8Bit();
  const QByteArray path = "PATH=" + qgetenv("PATH");
  const QByteArray homeVariable = "HOME=" + home;
  pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);  // as agent hosts start it; an ignored signal would be inherited
    for (auto [from, to] : {std::pair{inputFd, STDIN_FILENO}, std::pair{outputFd, STDOUT_FILENO}}) {
      if (from < 0) {
        ::close(to);
      } else {
        ::dup2(from, to);
      }
    }
    char* const argv[] = {const_cast<char*>(GLIMMERPAD_BINARY_DIR "/Vistamark/glimmerpad"),
                          const_cast<char*>("--mcp"), nullptr};
    char* const envp[] = {const_cast<char*>(homeVariable.constData()),
                          const_cast<char*>(path.constData()), nullptr};
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }
  return pid;
}

// Waits (bounded) for the child's end; kills it when it does not end. Fills its resource usage.
bool waitForChild(pid_t pid, int& status, struct rusage* usage = nullptr,
                  std::chrono::seconds timeout = std::chrono::seconds(20)) {
  struct rusage ignored;
  bool ended = glimmerpad_test::waitUntil(
      [&] { return ::wait4(pid, &status, WNOHANG, usage ? usage : &ignored) == pid; }, timeout);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  return ended;
}

// Reads everything from `fd` until its end.
std::string readAll(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  return text;
}

TEST(McpProcess, HostThatStopsReadingEndsTheProcessQuietly) {
  // Standard output is a pipe whose reading end is already closed; standard input stays open,
  // so only the failed write can end the loop.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ::close(out[0]);
  pid_t pid = spawnMcp(in[0], out[1]);
  ASSERT_GT(pid, 0);
  ::close(in[0]);
  ::close(out[1]);
  const char line[] = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
  ASSERT_EQ(::write(in[1], line, sizeof line - 1), ssize_t(sizeof line - 1));

  int status = 0;
  bool ended = waitForChild(pid, status);
  ::close(in[1]);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(McpProcess, ClosedStandardInputReadsAsItsEnd) {
  // `glimmerpad --mcp 0<&-`: no descriptor opened later may be taken for standard input.
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  pid_t pid = spawnMcp(-1, out[1]);
  ASSERT_GT(pid, 0);
  ::close(out[1]);
  int status = 0;
  ASSERT_TRUE(waitForChild(pid, status)) << "still running: it reads a descriptor of its own";
  EXPECT_EQ(readAll(out[0]), "");
  ::close(out[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(McpProcess, TerminationSignalsEndItCleanly) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    int in[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    pid_t pid = spawnMcp(in[0], ::open("/dev/null", O_WRONLY | O_CLOEXEC));
    ASSERT_GT(pid, 0);
    ::close(in[0]);
    // From the moment the three are held or handled, none of them may kill it.
    EXPECT_TRUE(glimmerpad_test::waitUntil(
        [&] { return glimmerpad_test::signalsHeldOrCaught(pid, {SIGTERM, SIGINT, SIGHUP}); }));
    ::kill(pid, signal);
    int status = 0;
    EXPECT_TRUE(waitForChild(pid, status)) << "input is still open: only the signal can end it";
    ::close(in[1]);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(McpProcess, HundredMegabyteLineIsDroppedAsItStreams) {
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  pid_t pid = spawnMcp(in[0], out[1]);
  ASSERT_GT(pid, 0);
  ::close(in[0]);
  ::close(out[1]);
  std::thread writer([fd = in[1]] {
    auto writeAll = [fd](const std::string& bytes) {
      for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += size_t(n);
      }
    };
    writeAll(R"({"id":1,"method":"ping","params":{"blob":")");
    const std::string megabyte(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) writeAll(megabyte);
    writeAll("\"}}\n{\"id\":2,\"method\":\"ping\"}\n");
    ::close(fd);
  });
  std::string output = readAll(out[0]);
  writer.join();
  ::close(out[0]);
  int status = 0;
  struct rusage usage = {};
  ASSERT_TRUE(waitForChild(pid, status, &usage));
  EXPECT_EQ(output,
            R"({"error":{"code":-32603,"message":"The message is longer than 8388608 bytes."},"id":null,"jsonrpc":"2.0"})"
            "\n"
            R"({"id":2,"jsonrpc":"2.0","result":{}})"
            "\n");
  EXPECT_LT(usage.ru_maxrss, 100 * 1024 * glimmerpad_test::kSanitizerMemoryFactor) << "peak resident size in KiB";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Whatever lies at the endpoint record's place is read without waiting and is no record: the
// launcher answers at once, taking the road it takes without a record; and what it decides is in
// the log file too, each line naming its launcher.
TEST(McpProcess, NothingAtTheRecordsPlaceHoldsItUpAndItsDecisionsAreLogged) {
  const QString folder = glimmerpad_test::testHome() + "/.glimmerpad";
  const QString record = folder + "/mcp-endpoint.json";
  const QString whole = glimmerpad_test::testHome() + "/whole-record.json";
  const QString log = glimmerpad_test::testHome() + "/.local/state/glimmerpad/glimmerpad.log";
  struct Case {
    const char* name;
    std::function<bool()> plant;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(record).constData(), 0600) == 0; }},
      {"a link to a record",
       [&] {
         return glimmerpad_test::writeFile(whole, R"({"pid":1,"port":47600,"startedAt":"2026-01-01T00:00:00Z",)"
                                                  R"("token":"t","url":"http://127.0.0.1:47600/mcp","version":"0.1.0"})") &&
                QFile::link(whole, record);
       }},
      {"a sparse 3 GB file",
       [&] {
         return glimmerpad_test::writeFile(record, "{") &&
                ::truncate(QFile::encodeName(record).constData(), 3ll << 30) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(record);
    QFile::remove(log);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(c.plant());
    QProcess process;
    startMcp(process);
    const qint64 pid = process.processId();
    process.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})" "\n");
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(20000);
    if (!ended) {
      // Whatever holds it, it must not stay behind.
      const int writer = ::open(QFile::encodeName(record).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
      process.kill();
      process.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the launcher waited on what lies at the record's place";
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), kStartLines);
    EXPECT_EQ(json::parse(process.readAllStandardOutput().toStdString(), nullptr, false).value("id", 0), 1);
    const QString logged = QString::fromUtf8(glimmerpad_test::readFile(log));
    const QString suffix = QString(" (--mcp %1)\n").arg(pid);
    EXPECT_TRUE(logged.contains("Z glimmerpad: launching app for shared-state MCP…" + suffix)) << logged.toStdString();
    EXPECT_TRUE(logged.contains("— serving MCP in-process" + suffix)) << logged.toStdString();
  }
}

}  // namespace
