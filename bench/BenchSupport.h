#pragma once
// What the benchmarks share: timing medians, the test window they capture, goal lines, and figures
// read from outside the benchmark (a child's output, /proc), which fail their goal when they
// cannot be read.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace bench {

// The goals of one benchmark. Each goal is printed as one line that scripts/run-benchmarks
// collects into its table:
//   goal: <benchmark> | <what is measured> | <figure> | <goal> | PASS or FAIL
// and the benchmark exits with exitStatus(): non-zero when any goal failed.
class Goals {
 public:
  explicit Goals(std::string benchmark) : benchmark_(std::move(benchmark)) {}
  // `figure` is what was measured, with its unit; `goal` the bound, e.g. "<= 20 ms".
  bool check(const std::string& what, const std::string& figure, const std::string& goal, bool pass) {
    std::printf("goal: %s | %s | %s | %s | %s\n", benchmark_.c_str(), field(what).c_str(), field(figure).c_str(),
                field(goal).c_str(), pass ? "PASS" : "FAIL");
    std::fflush(stdout);
    failed_ = failed_ || !pass;
    return pass;
  }
  bool anyFailed() const { return failed_; }
  int exitStatus() const { return failed_ ? 1 : 0; }

 private:
  // A "|" inside a field would split it in the table: it is written as "/".
  static std::string field(std::string text) {
    std::replace(text.begin(), text.end(), '|', '/');
    return text;
  }

  std::string benchmark_;
  bool failed_ = false;
};

// printf into a std::string, for goal figures.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

// The whole number `text` holds (white space around it allowed), or nothing: empty text, other
// words or trailing characters are not a figure, and are never read as 0.
inline std::optional<long long> readInteger(const QByteArray& text) {
  bool ok = false;
  const long long value = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<long long>(value) : std::nullopt;
}

// The fields of a /proc stat file (/proc/<pid>/stat, /proc/<pid>/task/<tid>/stat) after the
// command name, which may hold spaces: fields[7] is the minor page faults, fields[11] and [12] the
// user and system time in clock ticks. Empty when the file cannot be read (the process has ended).
inline QList<QByteArray> procStatFields(const QString& path) {
  QFile stat(path);
  if (!stat.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = stat.readAll();
  const qsizetype name = line.lastIndexOf(')');
  return name < 0 ? QList<QByteArray>{} : line.mid(name + 2).split(' ');
}

// The CPU seconds (user and system) such fields give; nothing when they cannot be read.
inline std::optional<double> procStatCpuSeconds(const QList<QByteArray>& fields) {
  if (fields.size() < 13) return std::nullopt;
  const std::optional<long long> user = readInteger(fields[11]), system = readInteger(fields[12]);
  if (!user || !system) return std::nullopt;
  return double(*user + *system) / double(::sysconf(_SC_CLK_TCK));
}

// The "<field>: <n> kB" line of a /proc status file (/proc/<pid>/status), in KiB; nothing when
// the file or the line cannot be read.
inline std::optional<long long> procStatusKiB(const QString& path, const QByteArray& field) {
  QFile status(path);
  if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray prefix = field + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(prefix) && line.endsWith(" kB")) return readInteger(line.mid(prefix.size()).chopped(3));
  }
  return std::nullopt;
}

// Cores this process may run on (taskset and cpusets count; the machine's total does not).
inline int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return std::max(1, CPU_COUNT(&set));
}

// A goal over a figure read from outside: one that could not be read fails, shown as "not read".
inline bool checkRead(Goals& goals, const std::string& what, const std::optional<double>& figure,
                      const char* pattern, const std::string& goal, const std::function<bool(double)>& pass) {
  if (!figure) return goals.check(what, "not read", goal, false);
  const double value = figure.value_or(0);
  return goals.check(what, format(pattern, value), goal, pass(value));
}

// Median wall time of `runs` runs of `run`, in milliseconds; -1 as soon as a run fails. A warm-up
// run first pays first-use costs (connection, shared memory, page cache of the tools).
inline double medianMs(const std::function<bool()>& run, int runs, bool warmUp) {
  if (warmUp && !run()) return -1;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    if (!run()) return -1;
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The machine's load while the figures were taken: timings on a busy machine are not comparable.
inline void printLoad() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3)
    std::printf("  (load average %.1f on %u cores)\n", load[0], std::max(1u, std::thread::hardware_concurrency()));
}

// Starts glimmerpad-test-window with `arguments` and waits (at most 10 s) until it reports
// "ready <window id>". Null when it does not come up; `id`, when given, receives the window id.
inline std::unique_ptr<QProcess> startTestWindow(const QStringList& arguments, QString* id = nullptr) {
  auto process = std::make_unique<QProcess>();
  process->start(QCoreApplication::applicationDirPath() + "/../tests/tools/glimmerpad-test-window",
                 arguments);
  QByteArray output;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 10000) {
    process->waitForReadyRead(100);
    output += process->readAllStandardOutput();
    const qsizetype ready = output.indexOf("ready ");
    const qsizetype end = ready < 0 ? -1 : output.indexOf('\n', ready);
    if (end >= 0) {
      if (id) *id = QString::fromLatin1(output.mid(ready + 6, end - ready - 6).trimmed());
      return process;
    }
  }
  return nullptr;
}

}  // namespace bench
