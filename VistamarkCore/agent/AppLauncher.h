#pragma once
// Starts the menu-bar application in the background for a `--mcp` process that found none.
// With a display in the environment the executable itself is started, detached: a session of
// its own, standard streams on /dev/null, no descriptor of ours. Without one (agent hosts pass
// a bare environment) the user's systemd unit "glimmerpad.service" is started when one is
// installed. Otherwise there is nothing to start.
#include <QString>
#include <QStringList>

#include <optional>

namespace vm {

namespace AppLauncher {

enum class Method { spawnExecutable, systemdUserUnit, none };

// The way to start the application in this environment.
Method chooseMethod(bool hasDisplay, bool userUnitInstalled);
// Whether a systemd user unit of that name is installed for this user.
bool userUnitInstalled(const QString& unitName);

// Starts the application; true when it was started (whether it comes up is seen through its
// endpoint record).
bool launch();

// Starts `executable` with `arguments`, detached as above; true when it was executed.
bool spawnDetached(const QString& executable, const QStringList& arguments = {});

}  // namespace AppLauncher

}  // namespace vm
