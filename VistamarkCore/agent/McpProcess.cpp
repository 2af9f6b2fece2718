#include "agent/McpProcess.h"

#include "platform/ThreadName.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

#include "agent/MCPLauncher.h"
#include "agent/MCPServer.h"
#include "core/Log.h"
#include "core/LogFile.h"
#include "core/MarkupFonts.h"
#include "core/ProcessStart.h"

namespace vm {
namespace {

// Keeps standard output for replies alone: the replies get a private copy of descriptor 1,
// and descriptor 1 itself is pointed at standard error, so whatever a library prints there
// can never be taken for a JSON-RPC message.
int takeReplyDescriptor() {
  int replyFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (replyFd < 0) return STDOUT_FILENO;
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  return replyFd;
}

void startupMessageFilter(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  QByteArray line = message.toLocal8Bit() + '\n';
  (void)!::write(STDERR_FILENO, line.constData(), size_t(line.size()));
}

}  // namespace

int runMcpProcess(int argc, char** argv, StorageManager& storage, const McpProcessParts& parts) {
  static const char kStartLine[] = "glimmerpad: starting MCP (smart launcher)\n";
  (void)!::write(STDERR_FILENO, kStartLine, sizeof kStartLine - 1);
  std::signal(SIGPIPE, SIG_IGN);
  const int replyFd = takeReplyDescriptor();
  // What the launcher decides (relaying, starting the app, serving here) and what tools served
  // here say also go to the log file, where the person can see what became of an agent's session.
  Log::writeToFile(LogFile::defaultPath());

  // On a display that answers, Qt runs there from the start, so that a tool served here can show
  // its windows. Otherwise offscreen: fonts and text drawing for annotated captures, without a
  // display connection of Qt's own (captures reach the X server through the platform layer,
  // which opens $DISPLAY itself).
  const bool onDisplay = parts.displayAnswers && parts.displayAnswers();
  ::setenv("QT_QPA_PLATFORM", onDisplay ? "xcb" : "offscreen", 1);
  // Qt's start-up remarks (a missing XDG_RUNTIME_DIR, which agent hosts do not pass) would be
  // the only other lines on standard error; only critical and fatal ones are let through.
  QtMessageHandler previous = qInstallMessageHandler(startupMessageFilter);
  std::unique_ptr<QGuiApplication> app;
  if (onDisplay) {
    // The window class of our windows, as the application's ("glimmerpad").
    QCoreApplication::setApplicationName(QStringLiteral("glimmerpad"));
    app = std::make_unique<QApplication>(argc, argv);
    // No display name: Qt would append it to every window title ("Glimmerpad History — Glimmerpad").
    QGuiApplication::setDesktopFileName(QStringLiteral("glimmerpad"));
    // The review windows come and go; only the end of input ends this process.
    QGuiApplication::setQuitOnLastWindowClosed(false);
  } else {
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  qInstallMessageHandler(previous);
  MarkupFonts::ensureLoaded();

  // SIGTERM, SIGINT and SIGHUP (blocked since main() began) end the process at once with status
  // 0, as the end of input does: the relay and the in-process server keep nothing to save, and
  // their loop may be waiting on input that never ends.
  const int stopFd = TerminationPipe::install();
  QSocketNotifier* stopNotifier = nullptr;
  if (stopFd >= 0) {
    stopNotifier = new QSocketNotifier(stopFd, QSocketNotifier::Read, app.get());
    QObject::connect(stopNotifier, &QSocketNotifier::activated, [] { ::_exit(0); });
  }

  MCPLauncher::Environment environment = MCPLauncher::processEnvironment(STDIN_FILENO, replyFd, storage);
  // The in-process server is built on the main thread and its last reference is dropped there,
  // after the loop: the windows it may open belong to that thread.
  std::shared_ptr<MCPServer> inProcessServer;
  if (parts.makeInProcessServer) {
    environment.makeServer = [&parts, &inProcessServer, onDisplay, target = app.get()] {
      QMetaObject::invokeMethod(
          target, [&] { inProcessServer = parts.makeInProcessServer(onDisplay); },
          Qt::BlockingQueuedConnection);
      return inProcessServer;
    };
  }

  // The stdio loop runs beside the main event loop, which stays free for work sent to the main
  // thread; when input ends the loop stops and the process exits with status 0.
  std::thread server([&environment, target = app.get()] {
    nameThisThread("mcp-stdio");
    MCPLauncher::run(environment);
    QMetaObject::invokeMethod(target, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  QGuiApplication::exec();
  server.join();
  inProcessServer.reset();
  return 0;
}

}  // namespace vm
