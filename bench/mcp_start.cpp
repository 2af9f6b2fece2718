// How fast `glimmerpad --mcp` answers after it starts: from the start of the process to its
// reply to "initialize", as an agent host sees it. Without a display it serves in-process with Qt
// offscreen; with one (and the application running) it relays, with Qt already on the display
// so that a tool served in-process later could show windows. Prints the median of each.
//
//   bench_mcp_start [glimmerpad]     (default: the one of this build; inside a display)
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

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
const char kInitialize[] =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"
    "\n";

// Milliseconds from the start of `glimmerpad --mcp` to its first reply line, with `environment`;
// nothing when it gives none within 20 seconds. The process ends with its input.
std::optional<double> startToFirstReply(const char* glimmerpad, const std::vector<std::string>& environment) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(glimmerpad), const_cast<char*>("--mcp"), nullptr};
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

  QElapsedTimer timer;
  timer.start();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(devNull);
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

std::optional<double> median(const char* glimmerpad, const std::vector<std::string>& environment) {
  if (!startToFirstReply(glimmerpad, environment)) return std::nullopt;  // warm-up: page cache
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    std::optional<double> ms = startToFirstReply(glimmerpad, environment);
    if (!ms) return std::nullopt;
    times.push_back(*ms);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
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

  const std::optional<double> offscreen = median(glimmerpad, agentHost);
  // The warm-up run starts the application; the measured runs relay to it.
  const std::optional<double> relaying = median(glimmerpad, withDisplay);
  stopApplication(home.path());

  std::printf("glimmerpad --mcp, start to the reply to initialize, median of %d:\n", kRuns);
  if (offscreen) std::printf("  no display, served in-process (Qt offscreen)   %7.1f ms\n", *offscreen);
  if (relaying) std::printf("  display, relaying to the running application   %7.1f ms\n", *relaying);
  return offscreen && relaying ? 0 : 1;
}
