#pragma once
// Who holds an advisory whole-file lock (flock) on a file, asked of the kernel without taking the
// lock: a probe that took it, even for a moment, could make an application starting at that
// moment believe another instance runs.
#include <QString>

#include <sys/types.h>
#include <vector>

namespace vm {

// The processes holding a flock on the file; none when it does not exist or nobody holds one.
std::vector<pid_t> fileLockHolders(const QString& path);
// False when the file does not exist or nobody holds a lock on it.
bool isFileLockHeld(const QString& path);
// Whether one of the holders is a process of `user`: a lock another user's process holds (a
// file that was readable to them) says nothing about this user's programs.
bool isFileLockHeldByUser(const QString& path, uid_t user);

}  // namespace vm
