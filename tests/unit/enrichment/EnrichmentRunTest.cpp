// One enrichment run and the daemon's start: command lines, summaries, failures, time limits,
// and what the child inherits.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "EnrichmentFixture.h"
#include "core/Log.h"
#include "platform/PlatformError.h"

using enrichment_test::EnrichmentFixture;
using vm::EnrichmentRunner;
using namespace std::chrono_literals;

namespace {

class EnrichmentRunTest : public EnrichmentFixture {
 protected:
  // Blocks until the run has ended and returns its summary. The session folder has a space in its
  // name, so a command line that was split at spaces would show up in the recorded arguments.
  QString run(const std::optional<QString>& model = std::nullopt) {
    return QCoro::waitFor(EnrichmentRunner::runEnrichment(home() + "/session 1", "local", model, where()));
  }
  std::optional<int64_t> startDaemon(std::chrono::milliseconds limit = 10s,
                                     const std::optional<QString>& model = std::nullopt) {
    return QCoro::waitFor(EnrichmentRunner::startDaemon("local", model, limit, where()));
  }
  QString argsFile() const { return home() + "/args"; }
  // A script line that records its arguments, one per line.
  QByteArray recordArgs() const {
    // The quoted "$@" keeps an argument with spaces on one line, and the single > empties the file
    // on each run, so only the latest call is recorded.
    return "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile().toUtf8() + "'\n";
  }
  QStringList recordedArgs() const {
    return QString::fromUtf8(glimmerpad_test::readFile(argsFile())).split('\n', Qt::SkipEmptyParts);
  }
  // Signal 0 delivers nothing and only asks whether the process exists. A child that has exited
  // but was not reaped still counts as existing, so this also checks that the runner collects it.
  static bool processGone(pid_t pid) { return ::kill(pid, 0) != 0; }
};

TEST_F(EnrichmentRunTest, SummaryText) {
  // Missing keys count as zero, and 8.43 is shown with one decimal as 8.4. The last case prints a
  // valid summary and then exits with 3, and the exit code wins.
  struct Case {
    const char* name;
    QByteArray script;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"a JSON summary", R"(echo '{"frames_analyzed": 12, "total_vlm_latency_s": 8.43}')",
       "Enriched 12 frames in 8.4s"},
      {"a summary without either key", "echo '{}'", "Enriched 0 frames in 0.0s"},
      {"plain text", "echo done", "Enrichment complete"},
      {"a JSON array", "echo '[1]'", "Enrichment complete"},
      {"a failure", "echo '{\"frames_analyzed\": 1}'; exit 3", "Enrichment failed (exit 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeRootScript(c.script + "\n");
    EXPECT_EQ(run(), c.expected);
  }
}

TEST_F(EnrichmentRunTest, CommandLinesWithAndWithoutModel) {
  // This script prints nothing, so the summary is of no interest here and only the arguments are
  // compared.
  writeRootScript(recordArgs());
  run("small");
  EXPECT_EQ(recordedArgs(), QStringList({"--json", "--provider", "local", "--model", "small",
                                         home() + "/session 1"}));
  run();
  EXPECT_EQ(recordedArgs(), QStringList({"--json", "--provider", "local", home() + "/session 1"}));

  // startDaemon waits for a ready line, so the script has to print one after recording its
  // arguments.
  writeRootScript(recordArgs() + "echo '{\"status\": \"ready\", \"port\": 4100}'\n");
  EXPECT_EQ(startDaemon(10s, QString("small")), 4100);
  // The daemon form has --daemon in place of --json and names no session folder.
  EXPECT_EQ(recordedArgs(), QStringList({"--daemon", "--provider", "local", "--model", "small"}));
}

TEST_F(EnrichmentRunTest, ErrorsAreForwardedAndFloodsDoNotBlock) {
  vm::LogCapture log;
  writeRootScript("echo oops >&2\nexit 2\n");
  EXPECT_EQ(run(), "Enrichment failed (exit 2)");
  // The text is forwarded as it was read, with its newline still at the end.
  EXPECT_EQ(log.lines().filter("glimmerpad: enrich stderr: "), QStringList({"glimmerpad: enrich stderr: oops\n"}));

  // Megabytes on both pipes: the run must read both while the script writes. The error bytes
  // are not UTF-8, so they count as no text and nothing is forwarded.
  vm::LogCapture flood;
  // Octal 377 is the byte 0xFF, which never occurs in valid UTF-8. Both amounts are well above the
  // 64 KiB a Linux pipe holds by default, so the script would stall for good if either pipe were
  // left unread.
  writeRootScript(
      "head -c 300000 /dev/zero | tr '\\0' '\\377' >&2\n"
      "head -c 3000000 /dev/zero | tr '\\0' y\n");
  EXPECT_EQ(run(), "Enrichment complete");
  EXPECT_TRUE(flood.lines().filter("enrich stderr").isEmpty());
}

TEST_F(EnrichmentRunTest, MissingScriptAndUnstartableInterpreter) {
  EXPECT_TRUE(enrichment_test::throwsA<EnrichmentRunner::EnrichmentError>(
      EnrichmentRunner::runEnrichment(home(), "local", std::nullopt, where())));
  vm::LogCapture log;
  // Unlike a run, which throws, the daemon's start reports the same problem as nullopt and a log
  // line.
  EXPECT_EQ(startDaemon(), std::nullopt);
  EXPECT_TRUE(log.contains("glimmerpad: cannot start daemon — enrich_session.py not found"));

  // An interpreter that passes every check but cannot be executed (not a program at all).
  writeRootScript("exit 0\n");
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the \x escape. Mode 0755 lets the file pass the permission checks, so the failure comes from
  // executing it.
  const QString broken = writeScript(home() + "/broken-python", "\x7f" "ELF, but not really", 0755);
  EnrichmentRunner::Surroundings w = where();
  w.python = broken;
  EXPECT_TRUE(enrichment_test::throwsA<vm::PlatformError>(
      EnrichmentRunner::runEnrichment(home(), "local", std::nullopt, w)));
  EXPECT_EQ(QCoro::waitFor(EnrichmentRunner::startDaemon("local", std::nullopt, 10s, w)), std::nullopt);
  EXPECT_FALSE(log.lines().filter("glimmerpad: failed to start daemon: ").isEmpty());
}

TEST_F(EnrichmentRunTest, DaemonStartOutcomes) {
  // An empty logLine means the log is not checked. The first line of output decides the outcome,
  // so a progress line ahead of the ready line ends in the timeout, as does silence.
  struct Case {
    const char* name;
    QByteArray script;
    std::chrono::milliseconds limit;
    std::optional<int64_t> port;
    QString logLine;
  };
  // Each answer comes before the script's own 30 s sleep ends and well before a 60 s limit, at
  // once however slowly this machine runs.
  const auto prompt = 25s;
  const std::vector<Case> cases = {
      {"ready", R"(echo '{"status": "ready", "port": 4321}'; exec sleep 30)", 60s, 4321,
       "glimmerpad: daemon started on port 4321"},
      {"refused", R"(echo '{"status": "error", "error": "no model"}'; exec sleep 30)", 60s, std::nullopt,
       "glimmerpad: daemon refused to start: no model"},
      {"refused without a reason", R"(echo '{"status": "error"}')", 60s, std::nullopt,
       "glimmerpad: daemon refused to start: unknown"},
      {"exits without a line", "exit 0", 60s, std::nullopt, ""},
      {"hangs silently", "exec sleep 30", 400ms, std::nullopt, "glimmerpad: daemon startup timed out"},
      {"a progress line first: the ready line is never examined",
       "echo loading; echo '{\"status\": \"ready\", \"port\": 1}'; exec sleep 30", 400ms, std::nullopt,
       "glimmerpad: daemon startup timed out"},
      {"ready without an integer port", R"(echo '{"status": "ready", "port": "80"}'; exit 0)", 60s,
       std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vm::LogCapture log;
    // The shell writes its own pid before anything else. Cases that wait use exec, so sleep takes
    // over that same pid and ending it leaves no second process behind.
    writeRootScript("echo $$ > '" + (home() + "/pid").toUtf8() + "'\n" + c.script + "\n");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(startDaemon(c.limit), c.port);
    EXPECT_LT(std::chrono::steady_clock::now() - started, prompt);
    if (!c.logLine.isEmpty()) {
      EXPECT_TRUE(log.contains(c.logLine)) << log.lines().join("|").toStdString();
    }
    const pid_t pid = glimmerpad_test::readFile(home() + "/pid").trimmed().toInt();
    // toInt gives 0 when the file is missing or unreadable, and kill with pid 0 would signal the
    // test's own process group.
    ASSERT_GT(pid, 0);
    if (c.port) {
      ::kill(pid, SIGKILL);  // a ready daemon keeps running: the test ends it
    } else {
      // A daemon that did not become ready is not left behind.
      EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return processGone(pid); }, 5s));
    }
  }
}

TEST_F(EnrichmentRunTest, ReadyDaemonIsDrainedAndStderrForwarded) {
  vm::LogCapture log;
  // The script creates this file after its 2000000 bytes have gone through, so its existence
  // proves that output is still being read after startDaemon has returned.
  const QString done = home() + "/flood-written";
  // After its ready line the daemon writes far more than a pipe holds; it must not block.
  writeRootScript(
      "echo '{\"status\": \"ready\", \"port\": 4000}'\n"
      "echo warming up >&2\n"
      "head -c 2000000 /dev/zero\n"
      "touch '" + done.toUtf8() + "'\n");
  EXPECT_EQ(startDaemon(), 4000);
  EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return QFile::exists(done); }, 10s));
  EXPECT_TRUE(glimmerpad_test::waitUntil(
      [&] { return log.contains("glimmerpad: daemon: warming up"); }, 5s));
}

TEST_F(EnrichmentRunTest, ChildInheritsNoDescriptorAndReadsNothing) {
  // Descriptors without close-on-exec, as a careless library might leave them.
  const int file = ::open(QFile::encodeName(home() + "/held-open").constData(), O_CREAT | O_RDWR, 0600);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(file, 0);
  ASSERT_GE(listener, 0);
  const QString listing = home() + "/fds";
  writeRootScript("for f in /proc/$$/fd/*; do printf '%s %s\\n' \"${f##*/}\" \"$(readlink $f)\"; done > '" +
                  listing.toUtf8() + "'\n");
  // Both descriptors have to be open during the run, so they are closed only afterwards.
  run();
  ::close(file);
  ::close(listener);
  const QString fds = QString::fromUtf8(glimmerpad_test::readFile(listing));
  // With /dev/null as its input, a script that reads gets end of file at once instead of waiting.
  EXPECT_TRUE(fds.contains("0 /dev/null")) << fds.toStdString();
  EXPECT_FALSE(fds.contains("held-open")) << fds.toStdString();
  // Linux shows any socket as "socket:" and a number, so this rules out every socket in the child,
  // not just the one opened above.
  EXPECT_FALSE(fds.contains("socket:")) << fds.toStdString();
}

}  // namespace
