#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vm {
namespace {

int pipeFds[2] = {-1, -1};
struct sigaction previousTerm;
struct sigaction previousInt;

void onTerminationSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  (void)!::write(pipeFds[1], &byte, 1);  // a full pipe already holds a pending quit
  errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);

  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &previousTerm);
  ::sigaction(SIGINT, &action, &previousInt);
}

TerminationSignals::~TerminationSignals() {
  if (!notifier_) return;
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  ::sigaction(SIGINT, &previousInt, nullptr);
}

void TerminationSignals::drain() {
  char buffer[64];
  ssize_t count;
  int received = 0;
  while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) received += int(count);
  for (int i = 0; i < received; ++i) onSignal_();
}

}  // namespace vm
