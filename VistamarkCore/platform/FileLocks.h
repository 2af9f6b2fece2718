#pragma once
// Whether some process holds an advisory whole-file lock (flock) on a file, asked of the kernel
// without taking the lock: a probe that took it, even for a moment, could make an application
// starting at that moment believe another instance runs.
#include <QString>

namespace vm {

// False when the file does not exist or nobody holds a lock on it.
bool isFileLockHeld(const QString& path);

}  // namespace vm
