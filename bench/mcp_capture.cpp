// Round trip of the capture_window tool over stdio: a `glimmerpad --mcp` process (which relays
// to the app it starts, as for an agent host) answers tools/call for a 1920x1080 window of
// document-like content, against what a shell-based
// screenshot server does for the same reply (maim -i <window> | convert -resize 1024x1024 |
// base64), in the same run on the same window, the two sides taking turns call by call. Prints the
// median of each (ours up to the reply line's arrival: parsing it is the client's time, printed
// apart), the CPU time per call of each side, the goals with PASS or FAIL, and where the time goes;
// run it through `make bench` (a private display).
#include "BenchSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "agent/MCPServer.h"
#include "agent/ToolHandler.h"
#include "core/AtomicFile.h"
#include "core/Base64.h"
#include "core/PngEncoder.h"
#include "core/ScreenCapture.h"
#include "core/StorageManager.h"
#include "core/WindowDiscovery.h"

namespace {

constexpr int kRuns = 21;

double medianMs(const std::function<bool()>& run) { return bench::medianMs(run, kRuns, true); }
constexpr int kTimeoutMs = 30000;

// The fields of /proc/<pid>/stat after the command name; empty when the process is gone.
QList<QByteArray> statFields(qint64 pid) {
  return pid > 0 ? bench::procStatFields(QStringLiteral("/proc/%1/stat").arg(pid)) : QList<QByteArray>{};
}

// CPU time process `pid` has used so far (all its threads), in milliseconds; nothing when it
// cannot be read (the process has ended).
std::optional<double> cpuMs(qint64 pid) {
  const std::optional<double> seconds = bench::procStatCpuSeconds(statFields(pid));
  return seconds ? std::optional<double>(*seconds * 1000.0) : std::nullopt;
}

// CPU time of this process's reaped children (and theirs), in milliseconds.
double childrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Minor page faults of process `pid` so far (all its threads); nothing when they cannot be read.
std::optional<long long> minorFaults(qint64 pid) {
  const QList<QByteArray> fields = statFields(pid);
  return fields.size() > 7 ? bench::readInteger(fields[7]) : std::nullopt;
}

// The CPU time of the launcher and of the app it relays to (when it relays), together; nothing
// when either cannot be read.
std::optional<double> cpuMsOf(qint64 launcher, qint64 app) {
  const std::optional<double> ours = cpuMs(launcher);
  if (!ours || app <= 0) return ours;
  const std::optional<double> theirs = cpuMs(app);
  return theirs ? std::optional<double>(*ours + *theirs) : std::nullopt;
}

// The app that `glimmerpad --mcp` relays to, from its endpoint record; 0 when it serves alone.
qint64 appPid(const QString& home) {
  QFile record(home + "/.glimmerpad/mcp-endpoint.json");
  if (!record.open(QIODevice::ReadOnly)) return 0;
  const auto json = nlohmann::json::parse(record.readAll().toStdString(), nullptr, false);
  return json.is_object() && json.contains("pid") && json["pid"].is_number_integer() ? json["pid"].get<qint64>() : 0;
}

// One `glimmerpad --mcp` process, spoken to line by line.
class McpProcess {
 public:
  bool start(const QString& home) {
    QProcessEnvironment env;
    for (const char* name : {"PATH", "DISPLAY", "USER", "LOGNAME", "SHELL", "TERM"}) {
      QString value = qEnvironmentVariable(name);
      if (!value.isEmpty()) env.insert(name, value);
    }
    env.insert("HOME", home);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationDirPath() + "/../Vistamark/glimmerpad", {"--mcp"});
    return process_.waitForStarted(kTimeoutMs) &&
           request(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})").contains("result");
  }
  // Sends one line and returns the reply line as it arrives, unparsed: what a client does with
  // it afterwards is the client's time, not the server's.
  QByteArray requestLine(const std::string& line) {
    process_.write(QByteArray::fromStdString(line + "\n"));
    QElapsedTimer timer;
    timer.start();
    qsizetype scanned = 0;
    qsizetype end = -1;
    while ((end = buffer_.indexOf('\n', scanned)) < 0 && timer.elapsed() < kTimeoutMs) {
      scanned = buffer_.size();
      process_.waitForReadyRead(kTimeoutMs);
      buffer_ += process_.readAllStandardOutput();
    }
    if (end < 0) return {};
    QByteArray reply = buffer_.left(end);
    buffer_.remove(0, end + 1);
    return reply;
  }
  nlohmann::json request(const std::string& line) {
    return nlohmann::json::parse(requestLine(line).toStdString(), nullptr, false);
  }
  qint64 pid() const { return process_.processId(); }
  // Lets the capture files still being written finish (a second of quiet).
  void waitIdle() { QThread::msleep(1000); }
  void stop() {
    process_.closeWriteChannel();
    process_.waitForFinished(5000);
  }

 private:
  QProcess process_;
  QByteArray buffer_;
};

// The median of each column of `rows`.
std::vector<double> columnMedians(std::vector<std::vector<double>> rows) {
  std::vector<double> medians;
  for (size_t column = 0; !rows.empty() && column < rows.front().size(); ++column) {
    std::vector<double> values;
    for (const auto& row : rows) values.push_back(row[column]);
    std::sort(values.begin(), values.end());
    medians.push_back(values[values.size() / 2]);
  }
  return medians;
}

// Where the tool's time goes, in this process: the steps the reply waits for, run one after the
// other as a call runs them (each step meets the caches and idle cores the step before left),
// timed one by one; then the whole tool call; then what follows behind the reply. (This process
// lacks the app's heap settings: its figures include page faults the app does not have.)
void printBreakdown(const QString& folder) {
  const auto windows = vm::WindowDiscovery::findWindows(QStringLiteral("BenchDoc"));
  if (windows.empty()) return;
  const vm::WindowInfo& window = windows.front();
  const QRectF frame(double(window.x), double(window.y), double(window.width), double(window.height));
  vm::CapturedImage capture;
  QByteArray reply;
  std::vector<std::vector<double>> chains;
  for (int run = 0; run <= kRuns; ++run) {
    std::vector<double> steps;
    QElapsedTimer timer;
    timer.start();
    const auto lap = [&] {
      steps.push_back(double(timer.nsecsElapsed()) / 1e6);
      timer.restart();
    };
    const bool found = !vm::WindowDiscovery::findWindows("BenchDoc").empty();
    lap();
    capture = vm::ScreenCapture::captureWindow(window.windowId, frame, false);
    lap();
    const QImage reduced = vm::ScreenCapture::resizeForLLM(capture.image, 1024);
    lap();
    reply = vm::encodePngFast(reduced);
    lap();
    const nlohmann::json message = {
        {"jsonrpc", "2.0"}, {"id", 1}, {"result", vm::ToolHandler::toolResultWithImage(vm::toBase64(reply), "text")}};
    lap();
    const std::string line = vm::MCPServer::serialize(message);
    lap();
    if (!found || capture.image.isNull() || reduced.isNull() || line.empty()) return;
    if (run > 0) chains.push_back(steps);  // the first pays first-use costs
    QThread::msleep(1);  // about the gap between the round trips above
  }
  const std::vector<double> step = columnMedians(chains);

  vm::ToolHandler tools(vm::StorageManager::shared());
  nlohmann::json result;
  const double toolMs = medianMs([&] {
    result = tools.handleToolCall("capture_window", {{"app_name", "BenchDoc"}});
    return !result.contains("isError");
  });
  tools.waitForCaptureFiles();
  const std::string line =
      vm::MCPServer::serialize(nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}});
  const double parseMs = medianMs([&] { return !nlohmann::json::parse(line).is_discarded(); });
  QByteArray full;
  const double encodeFullMs = medianMs([&] {
    full = vm::encodePngFast(capture.image);
    return !full.isEmpty();
  });
  const QString path = QDir(folder).filePath("breakdown.png");
  const double writeMs = medianMs([&] { return vm::writeFileAtomically(path, full); });

  std::printf("  where the time goes (medians, in this process):\n");
  std::printf("    the steps the reply waits for, one call at a time:\n");
  std::printf("    %-44s %6.1f ms\n", "list windows (find the app)", step[0]);
  std::printf("    %-44s %6.1f ms\n", "grab the window (X server copy, then ours)", step[1]);
  std::printf("    %-44s %6.1f ms\n", "reduce to 1024 px", step[2]);
  std::printf("    %-44s %6.1f ms  %7lld KiB\n", "encode the reply PNG", step[3], (long long)reply.size() / 1024);
  std::printf("    %-44s %6.1f ms\n", "base64 into the reply", step[4]);
  std::printf("    %-44s %6.1f ms\n", "reply to one JSON line", step[5]);
  std::printf("    %-44s %6.1f ms\n", "the whole tool call, back to back", toolMs);
  std::printf("    %-44s %6.1f ms\n", "parse the line (the benchmark's client)", parseMs);
  std::printf("    then behind the reply, on two background threads:\n");
  std::printf("    %-44s %6.1f ms  %7lld KiB\n", "encode the full-size PNG (file, all cores)", encodeFullMs,
              (long long)full.size() / 1024);
  std::printf("    %-44s %6.1f ms\n", "write the file", writeMs);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "bench_mcp_capture: needs an X display (make bench)\n");
    return 1;
  }
  QString windowId;
  auto window = bench::startTestWindow({"--title", "Bench Document", "--class", "BenchDoc",
                                        "--pattern", "page", "--geometry", "1920x1080+0+0"},
                                       &windowId);
  if (!window) {
    std::fprintf(stderr, "bench_mcp_capture: the test window did not start\n");
    return 1;
  }

  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());  // the breakdown's own captures go there too
  McpProcess mcp;
  if (!mcp.start(home.path())) {
    std::fprintf(stderr, "bench_mcp_capture: glimmerpad --mcp did not answer initialize\n");
    return 1;
  }

  const std::string call =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"capture_window","arguments":{"app_name":"BenchDoc"}}})";
  std::string lastText;
  size_t lastImageBytes = 0;
  // The launcher relays to the app it started; the work is the app's.
  const qint64 appProcess = appPid(home.path());
  const std::optional<double> cpuBefore = cpuMsOf(mcp.pid(), appProcess);
  const std::optional<long long> faultsBefore = minorFaults(appProcess);
  int calls = 0;
  QByteArray lastReply;
  size_t shellBytes = 0;
  const QString pipeline =
      QStringLiteral("maim -i %1 | convert png:- -resize 1024x1024 png:- | base64 -w0").arg(windowId);
  // The two sides take turns, call by call, so both meet the same load on a busy machine. The
  // shell's pipeline is reaped by bash, which we reap: its CPU shows in our children's time.
  std::vector<double> ours, shell;
  double shellCpuMs = 0;
  bool failed = false;
  for (int run = 0; run <= kRuns && !failed; ++run) {
    QElapsedTimer timer;
    timer.start();
    ++calls;
    lastReply = mcp.requestLine(call);
    // A cheap check per run; the whole reply is parsed and checked after the timing.
    failed = !lastReply.contains(R"("type":"image")") || lastReply.contains(R"("isError")");
    const double oursRun = double(timer.nsecsElapsed()) / 1e6;

    const double childrenBefore = childrenCpuMs();
    timer.restart();
    QProcess process;
    process.start("bash", {"-c", "set -o pipefail; " + pipeline});
    const bool shellOk = process.waitForFinished(kTimeoutMs) && process.exitCode() == 0;
    shellBytes = size_t(process.readAllStandardOutput().size());
    const double shellRun = double(timer.nsecsElapsed()) / 1e6;
    if (run == 0) continue;  // warm-up
    ours.push_back(oursRun);
    if (shellOk && shellBytes > 0) {
      shell.push_back(shellRun);
      shellCpuMs += childrenCpuMs() - childrenBefore;
    }
  }
  auto median = [](std::vector<double> values) {
    if (values.empty()) return -1.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  const double oursMs = failed ? -1.0 : median(ours);
  const double shellMs = median(shell);
  const double shellCpuPerCallMs = shell.empty() ? 0 : shellCpuMs / double(shell.size());
  const nlohmann::json reply = nlohmann::json::parse(lastReply.toStdString(), nullptr, false);
  const nlohmann::json* content =
      reply.is_object() && reply.contains("result") ? &reply["result"]["content"] : nullptr;
  if (!content || reply["result"].contains("isError") || content->size() != 2) {
    std::fprintf(stderr, "bench_mcp_capture: unexpected reply %s\n", lastReply.left(300).constData());
    return 1;
  }
  lastText = (*content)[0]["text"].get<std::string>();
  lastImageBytes = (*content)[1]["data"].get<std::string>().size();
  mcp.waitIdle();
  // Read while both processes still run: one that has ended gives no figure, and fails the goal.
  const std::optional<double> cpuAfter = cpuMsOf(mcp.pid(), appProcess);
  const std::optional<double> cpuPerCallMs =
      cpuBefore && cpuAfter ? std::optional<double>((*cpuAfter - *cpuBefore) / std::max(1, calls)) : std::nullopt;
  const std::optional<long long> faultsAfter = minorFaults(appProcess);
  const std::optional<long long> faultsPerCall =
      faultsBefore && faultsAfter ? std::optional<long long>((*faultsAfter - *faultsBefore) / std::max(1, calls))
                                  : std::nullopt;
  mcp.stop();
  if (appProcess > 0) ::kill(pid_t(appProcess), SIGTERM);  // the app the launcher started for this run

  std::printf("capture_window round trip for a 1920x1080 window, median of %d runs, the two sides in turn\n", kRuns);
  bench::printLoad();
  std::printf("  reply text: %s\n", QString::fromStdString(lastText).section('\n', 2, 3).toLocal8Bit().constData());
  std::printf("  %-58s %8.1f ms  %7zu KiB base64\n", "glimmerpad --mcp (tools/call over stdio, to the reply line)", oursMs,
              lastImageBytes / 1024);
  std::printf("  %-58s %8.1f ms  %7zu KiB base64\n", "maim -i | convert -resize 1024x1024 | base64", shellMs,
              shellBytes / 1024);
  std::printf("  %s CPU time per call, all threads (file included): %s\n",
              appProcess > 0 ? "launcher and app" : "glimmerpad --mcp",
              cpuPerCallMs ? bench::format("%.1f ms", *cpuPerCallMs).c_str() : "not read (a process ended)");
  std::printf("  shell pipeline CPU time per call (maim, convert, base64, bash): %.1f ms\n", shellCpuPerCallMs);
  if (appProcess > 0 && faultsPerCall)
    std::printf("  page faults per call in the app (memory touched afresh): %lld\n", faultsPerCall.value_or(0));
  std::printf("  alike: the same window, reduced to 1024 px a side, PNG, base64, answered on a pipe; the two in turn\n");
  std::printf("  not alike: ours is a running app (its X connection open) behind the launcher's relay, and also\n"
              "    writes the full-size capture file; the pipeline starts maim, convert and base64 for each call\n");
  bench::Goals goals("bench_mcp_capture");
  const bool ran = oursMs > 0 && shellMs > 0;
  // The two replies are not the same bytes: ours is deflated for speed, the pipeline's by
  // ImageMagick at its default level. Each figure says so beside it.
  const double sizeRatio = shellBytes > 0 ? double(lastImageBytes) / double(shellBytes) : 0;
  const std::string sizes = bench::format("reply %zu KiB, %.1fx the pipeline's %zu KiB", lastImageBytes / 1024, sizeRatio,
                                          shellBytes / 1024);
  std::printf("  not alike either: %s (base64)\n", sizes.c_str());
  if (ran) std::printf("  speed-up: %.1fx\n", shellMs / oursMs);
  // The launcher relays to the app it started; served in-process instead, the figure is not this one.
  const bool relayed = appProcess > 0;
  goals.check("capture_window 1920x1080 round trip through glimmerpad --mcp and the app",
              relayed ? bench::format("%.1f ms (%s)", oursMs, sizes.c_str()) : "not relayed: no app answered",
              "<= 20 ms", relayed && ran && oursMs <= 20);
  goals.check("speed-up over maim, convert and base64 in a pipe",
              bench::format("%.1fx (%s)", ran ? shellMs / oursMs : 0.0, sizes.c_str()), ">= 30x",
              ran && shellMs / oursMs >= 30);
  bench::checkRead(goals, "CPU time per call, all threads", cpuPerCallMs,
                   bench::format("%%.1f ms (pipeline %.1f ms)", shellCpuPerCallMs).c_str(),
                   bench::format("<= the pipeline's (%.1f ms)", shellCpuPerCallMs),
                   [&](double ms) { return ran && ms <= shellCpuPerCallMs; });
  printBreakdown(home.path());
  window->terminate();
  window->waitForFinished(3000);
  return goals.exitStatus();
}
