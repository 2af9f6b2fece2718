#pragma once
// Whether the Secret Service can be used without asking the person anything: a keyring daemon
// already runs on the session bus (it is never started for us) and its default collection
// exists and is unlocked. Anything else (no bus, no daemon, no default keyring, a locked one)
// would make the daemon show a password prompt that grabs the keyboard, so the caller keeps
// its secret elsewhere instead.
#include <QDBusConnection>

#include <chrono>

namespace vm::SecretServiceGate {

bool defaultCollectionUnlocked(const QDBusConnection& bus, std::chrono::milliseconds bound);

}  // namespace vm::SecretServiceGate
