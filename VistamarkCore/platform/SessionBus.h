#pragma once
// Which D-Bus session bus the process may use: the person's own, never one started for us.
// Without DBUS_SESSION_BUS_ADDRESS (agent hosts start servers with a small environment) libdbus
// and GDBus would "autolaunch" a bus of their own, and with it a second keyring daemon that asks
// for a password. settleSessionBusAddress() runs first thing in main(), before anything touches
// D-Bus: it points the variable at the bus the desktop publishes, or at an address that fails.
#include <string>
#include <sys/types.h>

namespace vm {

// An address that every D-Bus library refuses at once, without starting anything.
inline constexpr const char* kNoSessionBusAddress = "disabled:";

// The address to use: `current` when set and not empty; else "unix:path=<dir>/bus" when that is
// a socket owned by `uid`, with <dir> `runtimeDir` or, when that is empty, /run/user/<uid>;
// else kNoSessionBusAddress.
std::string sessionBusAddress(const char* current, const char* runtimeDir, uid_t uid);

// Sets DBUS_SESSION_BUS_ADDRESS to sessionBusAddress() of this process's environment.
void settleSessionBusAddress();

}  // namespace vm
