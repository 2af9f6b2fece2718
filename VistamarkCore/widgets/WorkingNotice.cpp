/*
 * Holds a notice back behind a single-shot timer, so work that ends before it fires shows nothing.
 */
#include "widgets/WorkingNotice.h"

#include "widgets/ToastWindow.h"

namespace vm {

WorkingNotice::WorkingNotice(QString title, std::optional<QString> subtitle, QString icon)
    : title_(std::move(title)), subtitle_(std::move(subtitle)), icon_(std::move(icon)) {
  delay_.setSingleShot(true);
  connect(&delay_, &QTimer::timeout, this,
          [this] { toasts_ = ToastWindow::showUntilDismissed(title_, subtitle_, icon_); });
}

WorkingNotice::~WorkingNotice() { dismiss(); }

void WorkingNotice::showAfter(std::chrono::milliseconds delay) {
  if (isShown()) return;
  delay_.start(delay);
}

void WorkingNotice::dismiss() {
  delay_.stop();
  // Emptied before the fades begin, so isShown() is false at once and showAfter() can start anew.
  // A toast may already be gone, hence the null check.
  for (const QPointer<ToastWindow>& toast : std::exchange(toasts_, {}))
    if (toast) toast->dismiss();
}

}  // namespace vm
