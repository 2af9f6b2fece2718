#pragma once
// Plugs the parts of the system that are built in into the shell's service registry.
namespace vm {

struct AppServices;

void plugInAvailableServices(AppServices& services);

}  // namespace vm
