#pragma once
// What a second start of the menu-bar application shows before it ends.
#include <QString>

namespace vm {

// The alert's informative text: where the running instance is, and, while its set-up has not been
// finished (an agent's start leaves the wizard waiting for the person), where the set-up is.
QString alreadyRunningInformativeText(bool setUpFinished);

// Informational alert "Glimmerpad is already running", brought to the front; returns when the
// person dismisses it or a termination signal arrives. The running instance is not contacted.
void showAlreadyRunningAlert(bool setUpFinished);

}  // namespace vm
