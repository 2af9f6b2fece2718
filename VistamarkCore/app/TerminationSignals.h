#pragma once
// SIGTERM (logout, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the session ending) end
// the application through the same quit sequence as the status menu. The signal handler only
// writes a byte to a pipe; the main loop reads it and calls back, so the quit runs on the main
// thread like any menu action. main() blocks the three signals first thing; they are taken from
// the moment this object exists (those that came earlier are delivered then).
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vm {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; `onSignal` runs on the main thread once per signal received.
  explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  // Restores the previous handlers.
  ~TerminationSignals() override;

  bool installed() const { return notifier_ != nullptr; }

 private:
  void drain();

  std::function<void()> onSignal_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vm
