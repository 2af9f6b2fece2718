#pragma once
// Who a process is, from the kernel's view of it: its user and when it started. A record that
// names a process id is confirmed only by a live process of the same user that started no later
// than the record says: an id the system has since given to a newer process does not count.
#include <QDateTime>

#include <optional>
#include <sys/types.h>

namespace vm {

// When `pid` started (to the second, UTC); nothing when there is no such process to see.
std::optional<QDateTime> processStartTime(pid_t pid);
// Whether `pid` is a live process of `user` (not one that has ended and is not yet waited for)
// that had started by `startedBy` (one second's rounding allowed).
bool isProcessOf(pid_t pid, uid_t user, const QDateTime& startedBy);

}  // namespace vm
