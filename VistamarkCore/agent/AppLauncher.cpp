/*
 * Starts the application in the background, either by executing its own binary or by asking
 * systemd for the user unit. launch() looks for a display and a unit file, chooseMethod() turns
 * the two answers into a Method, and the branch taken fills a Launch with a failure text or, for a
 * spawned process, the read end of an exit pipe. endedStatus() and endedText() later turn that
 * pipe into a wait status and a sentence. The two spawn functions use the same detached start and
 * filtered environment for an executable the caller names.
 */
#include "agent/AppLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/ChildProcess.h"

extern char** environ;

namespace vm::AppLauncher {
namespace {

const char kUnitName[] = "glimmerpad.service";
const char kBackgroundArgument[] = "--background";

// The environment of the `--mcp` process minus what it set for itself: it picks its Qt platform
// (the display, or offscreen without one); the application picks its own.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    // The 16 compared characters include the equals sign, so a longer name such as
    // QT_QPA_PLATFORM_PLUGIN_PATH is still passed on.
    if (std::strncmp(*entry, "QT_QPA_PLATFORM=", 16) == 0) continue;
    entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace

Method chooseMethod(bool hasDisplay, bool unitInstalled) {
  if (hasDisplay) return Method::spawnExecutable;
  if (unitInstalled) return Method::systemdUserUnit;
  return Method::none;
}

bool userUnitInstalled(const QString& unitName) {
  // Only the presence of a unit file in these folders is tested, the user's own first. systemd
  // itself is not asked, so a unit found here can still fail to start.
  QStringList folders{QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/systemd/user",
                      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/systemd/user",
                      QStringLiteral("/etc/systemd/user"), QStringLiteral("/usr/local/lib/systemd/user"),
                      QStringLiteral("/usr/lib/systemd/user")};
  for (const QString& folder : folders) {
    if (QFileInfo::exists(folder + "/" + unitName)) return true;
  }
  return false;
}

QStringList childEnvironmentList() {
  QStringList entries;
  for (const std::string& entry : childEnvironment()) entries << QString::fromLocal8Bit(entry.c_str());
  return entries;
}

bool spawnDetached(const QString& executable, const QStringList& arguments) {
  return ChildProcess::startDetached(executable, arguments, childEnvironmentList());
}

void spawnDetachedReporting(const QString& executable, const QStringList& arguments, QObject* context,
                            std::function<void(bool succeeded)> done) {
  int report = -1;
  if (!ChildProcess::startDetached(executable, arguments, childEnvironmentList(), &report)) {
    // Queued although the failure is already known, so `done` does not run inside this call and
    // the caller sees the same order of events as after a successful start.
    QMetaObject::invokeMethod(context, [done] { done(false); }, Qt::QueuedConnection);
    return;
  }
  // Not owned by `context`: the pipe is closed either way.
  auto* notifier = new QSocketNotifier(report, QSocketNotifier::Read);
  // The notifier is its own receiver, so this handler still runs and closes the pipe when
  // `context` has been destroyed; the guarded pointer then suppresses `done`.
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [notifier, done, fd = report, guard = QPointer<QObject>(context)] {
    int status = 0;
    ssize_t n;
    do {
      n = ::read(fd, &status, sizeof status);
    } while (n < 0 && errno == EINTR);
    // Disabled before the descriptor is closed: deletion is deferred, and until then the notifier
    // would watch a number that may already belong to another file.
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(fd);
    // A pipe that closes without a full status, such as a read of 0 bytes, counts as failure. The
    // size test comes first so that the status macros see only a complete value.
    if (guard) done(n == sizeof status && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  });
}

namespace {

constexpr std::chrono::seconds kSystemctlWait{5};

// "systemctl --user start glimmerpad.service", bounded; empty when the unit started, else why not.
QString startUserUnit() {
  const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
  const QString command = QStringLiteral("systemctl --user start ") + QString::fromLatin1(kUnitName);
  if (systemctl.isEmpty()) return QStringLiteral("no display, and systemctl was not found to start ") + kUnitName;
  ChildProcess child;
  try {
    child.start(systemctl, {QStringLiteral("--user"), QStringLiteral("start"), QString::fromLatin1(kUnitName)});
  } catch (const std::exception& error) {
    return command + QStringLiteral(" could not run: ") + QString::fromLocal8Bit(error.what());
  }
  // Its output is read (and dropped but for the first line of errors) so that it never blocks.
  const auto deadline = std::chrono::steady_clock::now() + kSystemctlWait;
  QByteArray errors;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    // One stream is read at a time, standard error to its end and then standard output, both
    // against the same deadline. No value means that time ran out; an empty array means the end of
    // that stream.
    const int fd = errOpen ? child.standardError() : child.standardOutput();
    std::optional<QByteArray> bytes = ChildProcess::readSome(fd, deadline);
    if (!bytes) {
      child.terminate();
      return command + QStringLiteral(" did not finish within 5 s");
    }
    if (bytes->isEmpty()) {
      (errOpen ? errOpen : outOpen) = false;
    } else if (errOpen && errors.size() < 4096) {
      // Beyond 4096 bytes the errors are still read but dropped. The size is tested before
      // appending, so the last kept chunk may carry the buffer past that mark.
      errors += *bytes;
    }
  }
  const int status = child.waitForExit();
  if (status == 0) return QString();
  // Status 5 with the first error line "Unit not found." gives "systemctl --user start
  // glimmerpad.service failed with status 5 (Unit not found.)"; without error text the brackets
  // are left out.
  const QString firstLine = QString::fromLocal8Bit(errors).section(QLatin1Char('\n'), 0, 0).trimmed();
  return command + QStringLiteral(" failed with status %1").arg(status) +
         (firstLine.isEmpty() ? QString() : QStringLiteral(" (") + firstLine + QLatin1Char(')'));
}

}  // namespace

// Expects a raw wait status, not an exit code: on Linux an exit with status 1 arrives as 256, and
// a process killed by signal 9 arrives as 9.
QString endedText(int status) {
  if (WIFSIGNALED(status)) return QStringLiteral("the app was ended by signal %1").arg(WTERMSIG(status));
  return QStringLiteral("the app exited with status %1").arg(WIFEXITED(status) ? WEXITSTATUS(status) : status);
}

// Relies on the non-blocking mode set in launch(): while the program runs, the read fails at once
// instead of waiting. The status can be taken only once, because reading empties the pipe, so the
// caller has to keep it.
std::optional<int> endedStatus(int exitReport) {
  if (exitReport < 0) return std::nullopt;
  int status = 0;
  ssize_t n;
  do {
    n = ::read(exitReport, &status, sizeof status);
  } while (n < 0 && errno == EINTR);
  if (n == sizeof status) return status;
  return std::nullopt;  // still running (or its waiter is gone: nothing is known)
}

Launch launch() {
  const bool hasDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
  // With a display the folders are not searched, since chooseMethod() would ignore the answer.
  const bool unit = !hasDisplay && userUnitInstalled(QString::fromLatin1(kUnitName));
  switch (chooseMethod(hasDisplay, unit)) {
    case Method::spawnExecutable: {
      // Started in the background: it never shows the "already running" alert.
      Launch launch;
      launch.started = ChildProcess::startDetached(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                                                   {QString::fromLatin1(kBackgroundArgument)},
                                                   childEnvironmentList(), &launch.exitReport);
      if (!launch.started) launch.failure = QStringLiteral("the app could not be started");
      // The existing flags are read first and kept; setting O_NONBLOCK alone would clear the
      // others.
      if (launch.exitReport >= 0) ::fcntl(launch.exitReport, F_SETFL, ::fcntl(launch.exitReport, F_GETFL) | O_NONBLOCK);
      return launch;
    }
    case Method::systemdUserUnit: {
      const QString failure = startUserUnit();
      // The unit's process belongs to systemd, so there is no exit pipe to hand over.
      return {failure.isEmpty(), failure, -1};
    }
    case Method::none: break;
  }
  return {false, QStringLiteral("no display (DISPLAY is unset) and no ") + kUnitName + " user unit is installed", -1};
}

}  // namespace vm::AppLauncher
