#pragma once
// A notice that work the person started is still under way: it comes up only when the work takes
// longer than a moment, and goes when the work ends (its outcome has a notice of its own). Main
// thread only; dismissed when destroyed.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

namespace vm {

class ToastWindow;

class WorkingNotice : public QObject {
  Q_OBJECT

 public:
  // How long work may take before the person is told that it goes on.
  static constexpr std::chrono::milliseconds kDelay{1000};

  WorkingNotice(QString title, std::optional<QString> subtitle, QString icon);
  ~WorkingNotice() override;

  // Shows the notice on every screen after `delay`, unless dismissed first.
  void showAfter(std::chrono::milliseconds delay = kDelay);
  // The work ended: no notice comes, and one on the screen goes.
  void dismiss();
  bool isShown() const { return !toasts_.empty(); }

 private:
  QString title_;
  std::optional<QString> subtitle_;
  QString icon_;
  QTimer delay_;
  std::vector<QPointer<ToastWindow>> toasts_;
};

}  // namespace vm
