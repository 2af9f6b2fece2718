#pragma once
// The set-up wizard: its state (the current page and the live permission grants), the frame
// every page shares (progress dots, the scrolling page, the footer with the navigation buttons)
// and the moves between pages. Each page is built afresh from this state whenever it changes;
// pages hold no state of their own and call back in here. Main thread only.
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "onboarding/OnboardingDependencies.h"
#include "onboarding/OnboardingPermission.h"
#include "onboarding/OnboardingStep.h"
#include "onboarding/PermissionHelpers.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QScrollArea;

namespace vm {

class ProgressDots;

class OnboardingView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 580;
  // Tall enough for the tallest page at the default font, so no page scrolls on a 1366 x 768
  // screen; a shorter screen gets a shorter window whose page scrolls under the fixed dots.
  static constexpr int kHeight = 720;
  static constexpr int kMinimumHeight = 420;
  static constexpr int kCopiedResetMs = 2000;
  static constexpr int kStepAnimationMs = 200;

  OnboardingView(OnboardingDependencies dependencies, std::function<void()> onFinish, QWidget* parent = nullptr);

  OnboardingStep step() const { return step_; }
  bool screenRecordingGranted() const { return screenRecordingGranted_; }
  bool accessibilityGranted() const { return accessibilityGranted_; }
  bool cameraGranted() const { return cameraGranted_; }
  bool copied() const { return copied_; }
  bool launchAtLogin() const { return launchAtLogin_; }
  bool didApplyLoginDefault() const { return didApplyLoginDefault_; }

  // Re-reads the four grants without prompting.
  void refreshPermissions();
  void goBack();
  // "Continue": moves on unless the page's permission is still missing.
  void goNext();
  // One page on, ungated ("Skip for now"); after the last page the wizard ends.
  void advance();
  // Checks a permission again, off the main thread; afterwards a granted camera or microphone
  // is switched on in the preferences and every grant is read again.
  void request(OnboardingPermission permission);
  // Opens the permission's page in the desktop's settings; says so when nothing took it.
  void openSettings(OnboardingPermission permission);
  void copyMCPCommand();
  QString mcpCommand() const;
  void setLaunchAtLogin(bool on);

  // The frame's parts, for tests.
  QWidget* page() const { return page_; }
  QPushButton* backButton() const { return back_; }
  QPushButton* forwardButton() const { return forward_; }
  // Whether Return presses the forward button on this page.
  bool forwardIsDefault() const { return forwardIsDefault_; }
  // No move between pages is still being animated.
  bool isSettled() const;

 signals:
  void stateChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setStep(OnboardingStep step);
  void rebuild(bool animated = false);
  void rebuildFooter();
  void pressDefault();
  void applyLoginDefault();
  QIcon copyIcon() const;
  void showCopiedMark();

  // Pages and the pieces they share.
  QWidget* content();
  QWidget* welcomeStep();
  QWidget* permissionStep(OnboardingPermission permission);
  QWidget* statusPill(bool granted);
  QPushButton* contextualPermButton(OnboardingPermission permission, const QString& label, bool granted);
  QWidget* tourStep(const QString& title, const QString& subtitle, QWidget* illustration, QWidget* detail);
  QWidget* stepLine(QWidget* leading, const QString& description);
  QWidget* stepLine(const QString& label, const QString& description);
  QWidget* keyLine(const QStringList& keys, const QString& description);
  QWidget* pinBasicsStep();
  QWidget* spotlightOCRStep();
  QWidget* recordingStep();
  QWidget* presentDrawStep();
  QWidget* mcpStep();
  QWidget* loopBeat(int number, const QString& text);
  QWidget* configsStep();
  QWidget* hotkeyRow(const QStringList& keys, const QString& label);
  QWidget* readyStep();
  QString executablePath() const;
  // The path as it is, for clients configured in JSON (no shell quoting).
  QString rawExecutablePath() const;

  OnboardingDependencies deps_;
  PermissionHelpers permissions_;
  std::function<void()> onFinish_;
  OnboardingStep step_ = OnboardingStep::welcome;
  bool screenRecordingGranted_ = false;
  bool accessibilityGranted_ = false;
  bool cameraGranted_ = false;
  bool micGranted_ = false;
  bool copied_ = false;
  bool launchAtLogin_ = true;
  bool didApplyLoginDefault_ = false;

  ProgressDots* dots_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPointer<QWidget> page_;
  QBoxLayout* footer_ = nullptr;
  QPointer<QPushButton> back_;
  QPointer<QPushButton> forward_;
  QPointer<QAbstractButton> copyButton_;
  bool forwardIsDefault_ = false;
};

}  // namespace vm
