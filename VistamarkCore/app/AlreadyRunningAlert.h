#pragma once
// What a second start of the menu-bar application shows before it ends.
namespace vm {

// Informational alert "Glimmerpad is already running", brought to the front; returns when the
// person dismisses it or a termination signal arrives. The running instance is not contacted.
void showAlreadyRunningAlert();

}  // namespace vm
