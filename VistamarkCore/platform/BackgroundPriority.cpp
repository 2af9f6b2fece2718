#include "platform/BackgroundPriority.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace vm {

namespace {
constexpr int kBackgroundNice = 10;
}  // namespace

void lowerCurrentThreadPriority() {
  // On Linux the nice value belongs to each thread: this one, given by its thread id. A thread
  // that is already lower stays where it is.
  const id_t thread = id_t(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (errno == 0 && current < kBackgroundNice) (void)::setpriority(PRIO_PROCESS, thread, kBackgroundNice);
}

}  // namespace vm
