// How fast `glimmerpad --mcp` answers after it starts: from the start of the process to its
// reply to "initialize", as an agent host sees it. Without a display it serves in-process with Qt
// offscreen; with one (and the application running) it relays, with Qt already on the display
// so that a tool served in-process later could show windows. Prints the median of each and its
// goal, a second: an agent host's start of the server goes unnoticed, well inside the 2 seconds
// the launcher itself gives a running app's health check. Each run's standard error must say the
// run served the way it is counted as.
//
//   bench_mcp_start [glimmerpad]     (default: the one of this build; inside a display)
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "BenchSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 31;
// Goals at the median.
constexpr double kInProcessGoalMs = 1000;
constexpr double kRelayGoalMs = 1000;
const char kInitialize[] =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"
    "\n";

// Milliseconds from the start of `glimmerpad --mcp` to its first reply line, with `environment`;
// nothing when it gives none within 20 seconds. The process ends with its input; what it wrote
// to standard error is kept in `diagnostics`.
std::optional<double> startToFirstReply(const char* glimmerpad, const std::vector<std::string>& environment,
                                        const QString& diagnostics) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const int errors = ::open(QFile::encodeName(diagnostics).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (errors < 0) return std::nullopt;
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(glimmerpad), const_cast<char*>("--mcp"), nullptr};

  QElapsedTimer timer;
  timer.start();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(errors, STDERR_FILENO);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(errors);
  std::optional<double> elapsed;
  if (pid > 0 && ::write(in[1], kInitialize, sizeof kInitialize - 1) == ssize_t(sizeof kInitialize - 1)) {
    std::string reply;
    char chunk[4096];
    for (ssize_t n; reply.find('\n') == std::string::npos && (n = ::read(out[0], chunk, sizeof chunk)) > 0;) {
      reply.append(chunk, size_t(n));
    }
    if (reply.find('\n') != std::string::npos) elapsed = double(timer.nsecsElapsed()) / 1e6;
  }
  ::close(in[1]);
  ::close(out[0]);
  if (pid > 0) {
    int status = 0;
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
      if (waited == 2000) ::kill(pid, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return elapsed;
}

// The median of kRuns starts after a warm-up one; nothing when a run gives no reply or its
// standard error lacks `served` (it served another way than the one measured).
struct Figure {
  std::optional<double> ms;
  std::string failure;
};
Figure median(const char* glimmerpad, const std::vector<std::string>& environment, const QString& folder,
              const char* served) {
  const QString diagnostics = folder + "/stderr.txt";
  auto run = [&]() -> std::optional<double> {
    const std::optional<double> ms = startToFirstReply(glimmerpad, environment, diagnostics);
    QFile file(diagnostics);
    if (!ms || !file.open(QIODevice::ReadOnly) || !file.readAll().contains(served)) return std::nullopt;
    return ms;
  };
  // The warm-up pays the page cache, and with a display starts the application.
  if (!startToFirstReply(glimmerpad, environment, diagnostics)) return {std::nullopt, "the warm-up got no reply"};
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const std::optional<double> ms = run();
    if (!ms) {
      QFile file(diagnostics);
      file.open(QIODevice::ReadOnly);
      return {std::nullopt, "a run did not say \"" + std::string(served) + "\": " +
                                file.readAll().trimmed().left(200).toStdString()};
    }
    times.push_back(*ms);
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], {}};
}

// The application the launcher started in `home`, ended through its endpoint record.
void stopApplication(const QString& home) {
  QFile file(home + "/.glimmerpad/mcp-endpoint.json");
  if (!file.open(QIODevice::ReadOnly)) return;
  nlohmann::json record = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
  if (!record.is_object() || !record.contains("pid") || !record["pid"].is_number_integer()) return;
  const pid_t pid = record["pid"].get<pid_t>();
  if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return;
  for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

int main(int argc, char** argv) {
  const char* glimmerpad = argc > 1 ? argv[1] : GLIMMERPAD_EXECUTABLE;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_mcp_start: needs a display (run it through scripts/run-with-display)\n");
    return 2;
  }
  QTemporaryDir home;
  const std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  const std::string homeEntry = "HOME=" + QFile::encodeName(home.path()).toStdString();
  const std::vector<std::string> agentHost{homeEntry, path};
  std::vector<std::string> withDisplay = agentHost;
  withDisplay.push_back(std::string("DISPLAY=") + display);

  QTemporaryDir scratch;
  const Figure offscreen = median(glimmerpad, agentHost, scratch.path(), "serving MCP in-process");
  // The warm-up run starts the application; the measured runs relay to it.
  const Figure relaying = median(glimmerpad, withDisplay, scratch.path(), "proxying MCP to");
  stopApplication(home.path());

  std::printf("glimmerpad --mcp, start to the reply to initialize, median of %d:\n", kRuns);
  bench::printLoad();
  bench::Goals goals("bench_mcp_start");
  const struct {
    const char* what;
    const Figure& figure;
    double goalMs;
  } rows[] = {
      {"no display, served in-process (Qt offscreen)", offscreen, kInProcessGoalMs},
      {"display, relaying to the running application", relaying, kRelayGoalMs},
  };
  for (const auto& row : rows) {
    if (row.figure.ms) std::printf("  %-48s %7.1f ms\n", row.what, *row.figure.ms);
    else std::printf("  %-48s failed: %s\n", row.what, row.figure.failure.c_str());
    bench::checkRead(goals, std::string("start to the reply to initialize, ") + row.what, row.figure.ms, "%.1f ms",
                     bench::format("<= %.0f ms", row.goalMs), [&](double ms) { return ms <= row.goalMs; });
  }
  return goals.exitStatus();
}
