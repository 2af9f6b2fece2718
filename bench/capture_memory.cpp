// Peak memory of one capture tool call: each case runs in a fresh process of this program (the
// peak resident size of a process only grows), which reports its resident size before the call
// and its peak after. The bound is about one full-size image plus the reduced reply image:
// the capture itself, and nothing beside it the size of the capture (no decode, no second
// copy for encoding). Run it through `make bench`.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <sys/resource.h>

#include "agent/ToolHandler.h"
#include "core/StorageManager.h"

namespace {

// The process's resident size, in KiB; nothing when /proc cannot be read.
std::optional<long long> residentKiB() { return bench::procStatusKiB("/proc/self/status", "VmRSS"); }

// What the child reported: its resident size before the call and its peak after, in KiB; nothing
// when the report is not the one line "before <KiB> peak <KiB>" with a peak of at least the start.
struct Report {
  long long before = 0;
  long long peak = 0;
};
std::optional<Report> readReport(const QByteArray& output) {
  const QList<QByteArray> words = output.trimmed().split(' ');
  if (words.size() != 4 || words[0] != "before" || words[2] != "peak") return std::nullopt;
  const std::optional<long long> before = bench::readInteger(words[1]), peak = bench::readInteger(words[3]);
  if (!before || !peak || *before <= 0 || *peak < *before) return std::nullopt;
  return Report{*before, *peak};
}

// The child: one tool call, then "before <KiB> peak <KiB>".
int runOne(const char* tool, const char* arguments) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  vm::ToolHandler tools(vm::StorageManager::shared());
  // Warm up the connection and the libraries on a tiny capture first.
  tools.handleToolCall("capture_region", {{"x", 0}, {"y", 0}, {"width", 8}, {"height", 8}});
  tools.waitForCaptureFiles();
  const std::optional<long long> before = residentKiB();
  if (!before) {
    std::fprintf(stderr, "bench_capture_memory: /proc/self/status gives no VmRSS\n");
    return 1;
  }
  nlohmann::json result = tools.handleToolCall(tool, nlohmann::json::parse(arguments));
  tools.waitForCaptureFiles();
  if (result.contains("isError")) {
    std::fprintf(stderr, "%s\n", result.dump().substr(0, 300).c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("before %lld peak %ld\n", *before, long(usage.ru_maxrss));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 4 && QByteArray(argv[1]) == "--one") return runOne(argv[2], argv[3]);
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "bench_capture_memory: needs an X display (make bench)\n");
    return 1;
  }
  auto window = bench::startTestWindow({"--title", "Bench Document", "--class", "BenchDoc",
                                        "--pattern", "page", "--geometry", "1920x1080+0+0"});
  if (!window) {
    std::fprintf(stderr, "bench_capture_memory: the test window did not start\n");
    return 1;
  }

  struct Case {
    const char* name;
    const char* tool;
    const char* arguments;
    long imagePixels;  // of the full-size image the call must hold
  } cases[] = {
      {"capture_region 16384x16384", "capture_region",
       R"({"x":0,"y":0,"width":16384,"height":16384})", 16384L * 16384},
      {"capture_window_region 16384x16384", "capture_window_region",
       R"({"app_name":"BenchDoc","x":0,"y":0,"width":16384,"height":16384})", 16384L * 16384},
      {"capture_window 1920x1080", "capture_window", R"({"app_name":"BenchDoc"})", 1920L * 1080},
  };
  bench::Goals goals("bench_capture_memory");
  std::printf("Peak memory of one capture tool call (a fresh process each)\n");
  bench::printLoad();
  std::printf("  %-36s %10s %10s %10s\n", "call", "added MiB", "bound MiB", "within");
  for (const Case& c : cases) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--one", c.tool, c.arguments});
    if (!child.waitForFinished(300000) || child.exitCode() != 0) {
      std::printf("  %-36s failed\n", c.name);
      goals.check(std::string(c.name) + ": memory added by the call", "the call failed", "a reply", false);
      continue;
    }
    const QByteArray output = child.readAllStandardOutput();
    const std::optional<Report> report = readReport(output);
    if (!report) {
      std::printf("  %-36s unreadable report: \"%s\"\n", c.name, output.trimmed().left(80).constData());
      goals.check(std::string(c.name) + ": peak memory added by the call", "not read", "a report", false);
      continue;
    }
    const double addedMiB = double(report->peak - report->before) / 1024.0;
    // One full-size image at 4 bytes a pixel, plus the reply image (1024 px a side at most),
    // plus 10% for the encoder's buffers and the reply's bytes, plus 32 MiB that any call
    // touches (worker threads, the X server's reply of a normal-sized grab).
    const double boundMiB =
        (double(c.imagePixels) * 4 + 1024.0 * 1024 * 4) / (1024.0 * 1024) * 1.1 + 32;
    const bool within = addedMiB <= boundMiB;
    std::printf("  %-36s %10.0f %10.0f %10s\n", c.name, addedMiB, boundMiB, within ? "yes" : "NO");
    goals.check(std::string(c.name) + ": peak memory added by the call", bench::format("%.0f MiB", addedMiB),
                bench::format("<= %.0f MiB", boundMiB), within);
  }
  window->terminate();
  window->waitForFinished(3000);
  return goals.exitStatus();
}
