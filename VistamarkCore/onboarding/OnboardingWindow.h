#pragma once
// The window the set-up wizard runs in: fixed to the wizard's size, above other windows, with a
// close button only. Closing it is reported, so that its owner can finish the wizard.
#include <QWidget>

#include <functional>

namespace vm {

class OnboardingView;

class OnboardingWindow : public QWidget {
  Q_OBJECT

 public:
  // Room left above the window for the window manager's title bar.
  static constexpr int kTitleBarAllowance = 40;

  explicit OnboardingWindow(OnboardingView* view, QWidget* parent = nullptr);
  OnboardingView* view() const { return view_; }
  // Raises the window and gives it the keyboard focus.
  void bringToFront();
  // Closes the window without reporting it (the owner has finished already).
  void closeQuietly();

 signals:
  // The person closed the window (not sent when the owner closes it after finishing).
  void closedByPerson();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  OnboardingView* view_;
  bool quiet_ = false;
};

}  // namespace vm
