#include "platform/BackgroundPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace vm {

void lowerCurrentThreadPriority() {
  // On Linux the nice value belongs to each thread: this one, given by its thread id.
  (void)::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
}

}  // namespace vm
