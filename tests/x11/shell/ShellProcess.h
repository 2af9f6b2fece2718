#pragma once
// The real executable as a child process, and xdotool for the person's mouse and keyboard.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

#include "TestEnvironment.h"
#include "core/StorageManager.h"

namespace shell_test {

inline QString glimmerpadPath() { return QStringLiteral(GLIMMERPAD_BINARY_DIR "/Vistamark/glimmerpad"); }

// Runs xdotool to completion (bounded) and returns its standard output.
inline QString xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  tool.waitForFinished(10000);
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Visible windows of a process, by _NET_WM_PID.
inline QStringList visibleWindowsOf(qint64 pid) {
  QString out = xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)});
  return out.isEmpty() ? QStringList{} : out.split('\n');
}

// A window's place and size on the screen, as xdotool reports it.
inline QRect windowGeometry(const QString& window) {
  QRect geometry;
  for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split('\n')) {
    const QString value = line.section('=', 1);
    if (line.startsWith("X=")) geometry.moveLeft(value.toInt());
    if (line.startsWith("Y=")) geometry.moveTop(value.toInt());
    if (line.startsWith("WIDTH=")) geometry.setWidth(value.toInt());
    if (line.startsWith("HEIGHT=")) geometry.setHeight(value.toInt());
  }
  return geometry;
}

// What MCP clients pass to the servers they start, and the display.
inline QProcessEnvironment mcpClientEnvironment() {
  QProcessEnvironment env;
  const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", glimmerpad_test::testHome());
  for (const char* name : {"PATH", "USER", "LOGNAME", "SHELL", "TERM", "DISPLAY"}) {
    if (ours.contains(name)) env.insert(name, ours.value(name));
  }
  return env;
}

// Menu-bar applications (not `--mcp` processes) of our executable running in this test's home.
inline QList<qint64> applicationsInTestHome() {
  QList<qint64> found;
  const QString executable = QFileInfo(glimmerpadPath()).canonicalFilePath();
  const QByteArray home = "HOME=" + QFile::encodeName(glimmerpad_test::testHome());
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool numeric = false;
    const qint64 pid = entry.toLongLong(&numeric);
    if (!numeric || QFileInfo("/proc/" + entry + "/exe").symLinkTarget() != executable) continue;
    QFile cmdline("/proc/" + entry + "/cmdline"), environ("/proc/" + entry + "/environ");
    if (!cmdline.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly)) continue;
    if (cmdline.readAll().split('\0').contains("--mcp")) continue;
    if (environ.readAll().split('\0').contains(home)) found.push_back(pid);
  }
  return found;
}

// The application as a person starts it again: set up already, so no wizard opens, unless
// `firstStart` says this is the very first start in this home.
class AppProcess {
 public:
  explicit AppProcess(const QStringList& arguments = {},
                      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                      bool firstStart = false)
      : process_(std::make_unique<QProcess>()) {
    if (!firstStart && !vm::StorageManager::shared().hasOnboarded()) vm::StorageManager::shared().setHasOnboarded(true);
    process_->setProcessEnvironment(environment);
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->start(glimmerpadPath(), arguments);
    process_->waitForStarted(10000);
  }
  ~AppProcess() {
    if (process_->state() != QProcess::NotRunning) {
      process_->kill();
      process_->waitForFinished(5000);
    }
  }

  QProcess& process() { return *process_; }
  qint64 pid() const { return process_->processId(); }
  bool running() const { return process_->state() == QProcess::Running; }

  QByteArray standardError() {
    stderr_ += process_->readAllStandardError();
    return stderr_;
  }
  QByteArray standardOutput() {
    stdout_ += process_->readAllStandardOutput();
    return stdout_;
  }
  bool waitForStandardError(const QByteArray& text,
                            std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    return glimmerpad_test::waitUntil([&] { return standardError().contains(text); }, timeout);
  }
  // Waits for the end of the process; false when it is still running after `timeout`.
  bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    return glimmerpad_test::waitUntil([&] { return !running(); }, timeout);
  }
  bool exitedWithStatus(int status) const {
    return process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == status;
  }

 private:
  std::unique_ptr<QProcess> process_;
  QByteArray stderr_;
  QByteArray stdout_;
};

}  // namespace shell_test
