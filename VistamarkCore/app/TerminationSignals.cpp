/*
 * Passes termination signals to the main loop: the constructor installs the pipe and watches it,
 * and drain() calls back once per byte read.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <unistd.h>

#include "core/ProcessStart.h"

namespace vm {

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  fd_ = TerminationPipe::install();
  if (fd_ < 0) return;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals() {
  // Without a notifier the installation failed, so there is nothing to undo.
  if (notifier_) TerminationPipe::uninstall();
}

void TerminationSignals::drain() {
  char buffer[64];
  ssize_t count;
  // The loop ends when read() yields nothing more, so the descriptor must be non-blocking.
  int received = 0;
  while ((count = ::read(fd_, buffer, sizeof buffer)) > 0) received += int(count);
  for (int i = 0; i < received; ++i) onSignal_();
}

}  // namespace vm
