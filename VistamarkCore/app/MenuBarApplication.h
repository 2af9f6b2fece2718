#pragma once
// The menu-bar application role of the executable, from the application object to the end of
// its run.
#include <functional>

#include "app/AppDelegate.h"

namespace vm {

// Creates the application (no taskbar entry, window class "glimmerpad"), the private default
// data directory and the single-instance lock. A second instance shows the "already running"
// alert and returns 0. Otherwise `plugIn` hands the delegate's environment the storage, shortcuts
// and devices it works with and fills in the services that are built in, the delegate starts up
// once the event loop runs, and the run ends through quit (status menu, SIGTERM, SIGINT).
// Returns the exit status.
int runMenuBarApplication(int argc, char** argv,
                          const std::function<void(AppDelegate::Environment&, AppServices&)>& plugIn);

// Once the run's event loop has ended: returns when nothing the quit waited for still runs and the
// background work has ended within the quit's bound, so the parts can be taken down; otherwise
// ends the process at once with status 0.
void endRunUnlessWorkRuns(AppDelegate& delegate);

}  // namespace vm
