#include "agent/AppLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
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
    QMetaObject::invokeMethod(context, [done] { done(false); }, Qt::QueuedConnection);
    return;
  }
  // Not owned by `context`: the pipe is closed either way.
  auto* notifier = new QSocketNotifier(report, QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [notifier, done, fd = report, guard = QPointer<QObject>(context)] {
    int status = 0;
    ssize_t n;
    do {
      n = ::read(fd, &status, sizeof status);
    } while (n < 0 && errno == EINTR);
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(fd);
    if (guard) done(n == sizeof status && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  });
}

bool launch() {
  const bool hasDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
  switch (chooseMethod(hasDisplay, !hasDisplay && userUnitInstalled(QString::fromLatin1(kUnitName)))) {
    case Method::spawnExecutable:
      // Started in the background: it never shows the "already running" alert.
      return spawnDetached(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                           {QString::fromLatin1(kBackgroundArgument)});
    case Method::systemdUserUnit: {
      QProcess systemctl;
      systemctl.setStandardInputFile(QProcess::nullDevice());
      systemctl.setStandardOutputFile(QProcess::nullDevice());
      systemctl.setStandardErrorFile(QProcess::nullDevice());
      systemctl.start(QStringLiteral("systemctl"), {"--user", "start", QString::fromLatin1(kUnitName)});
      if (!systemctl.waitForFinished(5000)) {
        systemctl.kill();
        systemctl.waitForFinished(1000);
        return false;
      }
      return systemctl.exitStatus() == QProcess::NormalExit && systemctl.exitCode() == 0;
    }
    case Method::none: break;
  }
  return false;
}

}  // namespace vm::AppLauncher
