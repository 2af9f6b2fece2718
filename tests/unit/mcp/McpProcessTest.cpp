// The `glimmerpad --mcp` process as an agent host starts it: a bare environment without a
// display, standard error for its one start line, standard output for replies alone, exit
// status 0 when input ends or when the host stops reading.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnvironment.h"

using nlohmann::json;

namespace {

// No application runs and none can be started without a display: the tools are served here.
const QString kStartLines = QStringLiteral(
    "glimmerpad: starting MCP (smart launcher)\n"
    "glimmerpad: launching app for shared-state MCP…\n"
    "glimmerpad: app host unavailable — serving MCP in-process\n");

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

TEST(McpProcess, HostThatStopsReadingEndsTheProcessQuietly) {
  // Standard output is a pipe whose reading end is already closed; standard input stays open,
  // so only the failed write can end the loop.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);
  const QByteArray home = glimmerpad_test::testHome().toLocal8Bit();
  const QByteArray path = "PATH=" + qgetenv("PATH");
  const QByteArray homeVariable = "HOME=" + home;
  pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);  // as agent hosts start it; an ignored signal would be inherited
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    char* const argv[] = {const_cast<char*>(GLIMMERPAD_BINARY_DIR "/Vistamark/glimmerpad"),
                          const_cast<char*>("--mcp"), nullptr};
    char* const envp[] = {const_cast<char*>(homeVariable.constData()),
                          const_cast<char*>(path.constData()), nullptr};
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  ::close(in[0]);
  ::close(out[1]);
  const char line[] = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
  ASSERT_EQ(::write(in[1], line, sizeof line - 1), ssize_t(sizeof line - 1));

  int status = 0;
  bool ended = glimmerpad_test::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                          std::chrono::seconds(20));
  ::close(in[1]);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
