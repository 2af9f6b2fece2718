#include "agent/McpProcess.h"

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

int runMcpProcess(int argc, char** argv) {
  static const char kStartLine[] = "glimmerpad: starting MCP (smart launcher)\n";
  (void)!::write(STDERR_FILENO, kStartLine, sizeof kStartLine - 1);
  std::signal(SIGPIPE, SIG_IGN);
  const int replyFd = takeReplyDescriptor();

  // Fonts and text drawing for annotated captures, without a display connection of Qt's own:
  // captures reach the X server through the platform layer, which opens $DISPLAY itself.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt's start-up remarks (a missing XDG_RUNTIME_DIR, which agent hosts do not pass) would be
  // the only other lines on standard error; only critical and fatal ones are let through.
  QtMessageHandler previous = qInstallMessageHandler(startupMessageFilter);
  QGuiApplication app(argc, argv);
  qInstallMessageHandler(previous);
  MarkupFonts::ensureLoaded();

  // SIGTERM, SIGINT and SIGHUP (blocked since main() began) end the process at once with status
  // 0, as the end of input does: the relay and the in-process server keep nothing to save, and
  // their loop may be waiting on input that never ends.
  const int stopFd = TerminationPipe::install();
  QSocketNotifier* stopNotifier = nullptr;
  if (stopFd >= 0) {
    stopNotifier = new QSocketNotifier(stopFd, QSocketNotifier::Read, &app);
    QObject::connect(stopNotifier, &QSocketNotifier::activated, [] { ::_exit(0); });
  }

  // The stdio loop runs beside the main event loop, which stays free for work sent to the main
  // thread; when input ends the loop stops and the process exits with status 0.
  std::thread server([&app, replyFd] {
    MCPLauncher::run(MCPLauncher::processEnvironment(STDIN_FILENO, replyFd));
    QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  QGuiApplication::exec();
  server.join();
  return 0;
}

}  // namespace vm
