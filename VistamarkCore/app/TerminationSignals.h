#pragma once
// SIGTERM (logout, `kill`) and SIGINT (Ctrl+C in a terminal) end the application through the
// same quit sequence as the status menu. The signal handler only writes a byte to a pipe; the
// main loop reads it and calls back, so the quit runs on the main thread like any menu action.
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
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vm
