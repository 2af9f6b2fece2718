#include "agent/AppLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

bool spawnDetached(const QString& executable, const QStringList& arguments) {
  const QByteArray path = QFile::encodeName(executable);
  std::vector<QByteArray> encoded;
  for (const QString& argument : arguments) encoded.push_back(argument.toUtf8());
  std::vector<std::string> environment = childEnvironment();
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(path.constData())};
  for (QByteArray& argument : encoded) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; its end closes on a good exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    ::setsid();
    if (::fork() != 0) ::_exit(0);  // the application is not our child: no zombie, no wait
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    int devNull = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(devNull, fd);
    ::dup2(report[1], 3);
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
    ::syscall(SYS_close_range, 4u, ~0u, 0u);
    ::execve(argv[0], argv.data(), envp.data());
    int error = errno;
    (void)!::write(3, &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  return n == 0;  // closed by a successful exec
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
