#pragma once
// Who holds an advisory whole-file lock (flock) on a file, asked of the kernel without taking the
// lock: a probe that took it, even for a moment, could make an application starting at that
// moment believe another instance runs.
//
// The kernel names the process that took a lock, not the one that holds it now: the taker may
// have passed its descriptor on to a child and ended, and its id may since belong to another
// process. A holder counts only once it is confirmed: that process still has the locked file open
// with the lock on it.
#include <QString>

#include <sys/types.h>
#include <vector>

namespace vm {

// The processes the kernel names for a flock on the file; none when it does not exist, is not a
// regular file (a link is not followed) or nobody holds one.
std::vector<pid_t> fileLockHolders(const QString& path);
// False when the file does not exist or nobody holds a lock on it.
bool isFileLockHeld(const QString& path);
// Whether `pid` still has the file open with a flock on it (it is the holder, not only the taker).
bool holdsFileLock(pid_t pid, const QString& path);
// Whether a confirmed holder is a process of `user`: a lock another user's process holds (a file
// that was readable to them) says nothing about this user's programs.
bool isFileLockHeldByUser(const QString& path, uid_t user);
// Whether a confirmed holder is a process of `user` running `program` (an executable's path: the
// same file, or one of the same name that has been replaced since the holder started).
bool isFileLockHeldByProgram(const QString& path, uid_t user, const QString& program);
// The executable of this process.
QString currentProgram();

}  // namespace vm
