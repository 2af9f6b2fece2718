#include "platform/PromptThread.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vm {

void askForShortTimeSlices() {
#if defined(__linux__) && defined(SYS_sched_setattr)
  // The kernel's struct sched_attr (no libc wrapper in glibc 2.36). For the normal policy the
  // runtime is the slice the thread asks for; its nice value stays as it is.
  struct {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
  } attributes;
  std::memset(&attributes, 0, sizeof attributes);
  attributes.size = sizeof attributes;
  attributes.policy = 0;  // SCHED_OTHER, the policy of every thread we start
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
  if (errno != 0) return;
  attributes.nice = nice;  // kept: a lower value is not ours to take
  attributes.runtime = 500000;  // nanoseconds
  (void)::syscall(SYS_sched_setattr, 0, &attributes, 0);
#endif
}

}  // namespace vm
