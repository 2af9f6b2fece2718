#pragma once
// Plugs the parts of the system that are built in into the shell's service registry, and hands
// the shell the stores and devices it reads.
#include "app/AppDelegate.h"

namespace vm {

void plugInAvailableServices(AppDelegate::Environment& shell, AppServices& services);

}  // namespace vm
