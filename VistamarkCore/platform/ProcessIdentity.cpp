#include "platform/ProcessIdentity.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {
namespace {

std::optional<QByteArray> readSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.read(64 * 1024);
}

// The system's boot time in seconds since the epoch ("btime" in /proc/stat).
std::optional<qint64> bootTime() {
  std::optional<QByteArray> stat = readSmallFile(QStringLiteral("/proc/stat"));
  if (!stat) return std::nullopt;
  for (const QByteArray& line : stat->split('\n')) {
    if (!line.startsWith("btime ")) continue;
    bool ok = false;
    const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
    if (ok) return seconds;
  }
  return std::nullopt;
}

// The fields of /proc/<pid>/stat after the command name (from field 3, the state, on).
std::optional<QList<QByteArray>> statFields(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::optional<QByteArray> stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat) return std::nullopt;
  // The command name (field 2) may hold spaces and parentheses: fields are counted after its
  // last ')'.
  const qsizetype close = stat->lastIndexOf(')');
  if (close < 0) return std::nullopt;
  return stat->mid(close + 2).split(' ');
}

// The start time the fields of a process's stat file give.
std::optional<QDateTime> startTimeFrom(const std::optional<QList<QByteArray>>& fields) {
  // The start time is field 22, in clock ticks after boot.
  constexpr int kStartTimeAfterName = 22 - 3;
  if (!fields || fields->size() <= kStartTimeAfterName) return std::nullopt;
  bool ok = false;
  const qint64 ticks = (*fields)[kStartTimeAfterName].toLongLong(&ok);
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  std::optional<qint64> boot = bootTime();
  if (!ok || ticksPerSecond <= 0 || !boot) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(*boot + ticks / ticksPerSecond, Qt::UTC);
}

}  // namespace

std::optional<QDateTime> processStartTime(pid_t pid) { return startTimeFrom(statFields(pid)); }

bool isProcessOf(pid_t pid, uid_t user, const QDateTime& startedBy) {
  if (pid <= 0 || !startedBy.isValid()) return false;
  struct stat process {};
  const std::string folder = "/proc/" + std::to_string(pid);
  if (::stat(folder.c_str(), &process) != 0 || process.st_uid != user) return false;
  // A process that has ended but not been waited for yet (a zombie) runs no more.
  std::optional<QList<QByteArray>> fields = statFields(pid);
  if (!fields || fields->isEmpty() || fields->front() == "Z" || fields->front() == "X") return false;
  std::optional<QDateTime> started = startTimeFrom(fields);
  // btime and the ticks are each rounded down: a second either way.
  return started && *started <= startedBy.addSecs(1);
}

}  // namespace vm
