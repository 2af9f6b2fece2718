#include "app/MenuBarApplication.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "app/AlreadyRunningAlert.h"
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/LaunchRole.h"
#include "app/SingleInstanceGuard.h"
#include "app/TerminationSignals.h"
#include "core/AtomicFile.h"
#include "core/Log.h"
#include "core/StorageManager.h"

namespace vm {

int runMenuBarApplication(int argc, char** argv,
                          const std::function<void(AppDelegate::Environment&, AppServices&)>& plugIn) {
  std::signal(SIGPIPE, SIG_IGN);
  // The window class of every window of ours (WM_CLASS "glimmerpad", "glimmerpad").
  QCoreApplication::setApplicationName(QStringLiteral("glimmerpad"));
  QApplication app(argc, argv);
  // No display name: Qt would append it to every window title ("Glimmerpad History — Glimmerpad").
  QGuiApplication::setDesktopFileName(QStringLiteral("glimmerpad"));
  // A tray utility: closing its last window (Settings, History) does not end it.
  QApplication::setQuitOnLastWindowClosed(false);

  // Private from the start: it holds screenshots, recognized text and the endpoint record.
  ensurePrivateDirectory(StorageManager::defaultBaseDir());
  std::unique_ptr<InstanceLock> lock =
      SingleInstanceGuard::acquire(SingleInstanceGuard::defaultLockPath());
  if (!lock) {
    if (startedInBackground(argc, argv)) {
      // Nobody asked to see this start: the running instance serves whoever started it.
      Log::line(QStringLiteral("glimmerpad: already running"));
      return 0;
    }
    // The running instance is not asked; whether its set-up was finished is in the preferences.
    showAlreadyRunningAlert(StorageManager::shared().hasOnboarded());
    return 0;
  }

  // The parts live for the run and go before the application object does.
  AppServices services;
  AppDelegate::Environment environment;
  plugIn(environment, services);
  environment.services = &services;
  environment.startedInBackground = startedInBackground(argc, argv);
  AppDelegate delegate(environment);
  TerminationSignals terminationSignals([&delegate] { delegate.quit(); });
  QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
  app.exec();
  endRunUnlessWorkRuns(delegate);
  // The lock is released last, by the system once the process has ended: after the parts, the
  // application object and the static objects are gone, so a new instance never starts beside
  // what is left of this one. (Its descriptor is close-on-exec: no child keeps it.)
  static_cast<void>(lock.release());
  return 0;
}

void endRunUnlessWorkRuns(AppDelegate& delegate) {
  // Background work under way (the start-up recovery, the clean-up) has what is left of the quit's
  // bound to end.
  const bool backgroundWorkEnded = delegate.waitForBackgroundWork();
  if (!delegate.workStillRunning() && backgroundWorkEnded) return;
  // What the quit waited for is still under way after its bound (a stop writing its files, a
  // tool call): it uses the parts, the storage and the log, so nothing of them is torn down and
  // no static object is destroyed under it. The process ends here; a recording cut short is
  // completed by the recovery at the next start.
  Log::line(QStringLiteral("glimmerpad: ending with work still under way"));
  std::_Exit(0);
}

}  // namespace vm
