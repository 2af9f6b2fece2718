#include "core/ProcessStart.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace vm {
namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

int pipeFds[2] = {-1, -1};
bool installed = false;
struct sigaction previousActions[3];
sigset_t previousMask;

sigset_t terminationSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kTerminationSignals) sigaddset(&set, signal);
  return set;
}

void onTerminationSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  (void)!::write(pipeFds[1], &byte, 1);  // a full pipe already holds a pending quit
  errno = savedErrno;
}

}  // namespace

void prepareProcess() {
  openClosedStandardDescriptors();
  blockTerminationSignals();
}

void openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself: the ones below it are open by now.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void blockTerminationSignals() {
  sigset_t set = terminationSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int TerminationPipe::install() {
  if (installed) return pipeFds[0];
  if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) ::sigaction(kTerminationSignals[i], &action, &previousActions[i]);
  sigset_t set = terminationSet();
  ::pthread_sigmask(SIG_UNBLOCK, &set, &previousMask);
  installed = true;
  return pipeFds[0];
}

void TerminationPipe::uninstall() {
  if (!installed) return;
  // Back to the old mask first, so that a signal arriving meanwhile stays pending rather than
  // meeting the old handler half-restored.
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  for (int i = 0; i < 3; ++i) ::sigaction(kTerminationSignals[i], &previousActions[i], nullptr);
  installed = false;
}

}  // namespace vm
