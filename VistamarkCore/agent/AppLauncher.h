#pragma once
// Starts the menu-bar application in the background for a `--mcp` process that found none.
// With a display in the environment the executable itself is started, detached: a session of
// its own, standard streams on /dev/null, no descriptor of ours. Without one (agent hosts pass
// a bare environment) the user's systemd unit "glimmerpad.service" is started when one is
// installed. Otherwise there is nothing to start.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace vm {

namespace AppLauncher {

enum class Method { spawnExecutable, systemdUserUnit, none };

// The way to start the application in this environment.
Method chooseMethod(bool hasDisplay, bool userUnitInstalled);
// Whether a systemd user unit of that name is installed for this user.
bool userUnitInstalled(const QString& unitName);

// What a start did. `started`: the program was executed or its unit started (whether it comes
// up is seen through its endpoint record); otherwise `failure` says why not. `exitReport`: for a
// program started here, the read end of a pipe (close-on-exec, non-blocking) that receives its
// wait status once it has ended; the caller closes it. -1 otherwise.
struct Launch {
  bool started = false;
  QString failure;
  int exitReport = -1;
};

// Starts the application in the background.
Launch launch();

// Why a program whose wait status is `status` ended ("the app exited with status 1").
QString endedText(int status);
// The wait status waiting on `exitReport`, when the program has ended; nothing while it runs.
std::optional<int> endedStatus(int exitReport);

// Starts `executable` with `arguments`, detached as above; true when it was executed.
bool spawnDetached(const QString& executable, const QStringList& arguments = {});

// Starts `executable` detached as above, and once it has ended calls `done` on the thread of
// `context` with whether it ran and exited with status 0. A process of ours waits for it in
// between, so the program itself is still not our child. `done` is not called when `context` is
// gone by then.
void spawnDetachedReporting(const QString& executable, const QStringList& arguments, QObject* context,
                            std::function<void(bool succeeded)> done);

}  // namespace AppLauncher

}  // namespace vm
