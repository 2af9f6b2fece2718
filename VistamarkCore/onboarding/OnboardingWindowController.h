#pragma once
// Owns the set-up wizard's window: opens it on demand (start-up on first launch, the status
// menu's Replay Setup), brings it forward and has the wizard read the permissions again whenever
// the application becomes active, and on finishing (the last button or the window's close
// button) records onboarding as done and closes it. Each opening starts the wizard afresh.
// Main thread only.
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

#include "app/ShownWindowService.h"
#include "onboarding/OnboardingDependencies.h"
#include "onboarding/OnboardingWindow.h"

namespace vm {

class OnboardingWindowController : public QObject, public ShownWindowService {
  Q_OBJECT

 public:
  // `dependencies` is asked for a new set for every opening.
  explicit OnboardingWindowController(std::function<OnboardingDependencies()> dependencies);
  ~OnboardingWindowController() override;

  void show() override;
  void finish();
  OnboardingWindow* window() const { return window_; }

 private:
  void applicationBecameActive();

  std::function<OnboardingDependencies()> dependencies_;
  StorageManager* storage_ = nullptr;
  QPointer<OnboardingWindow> window_;
  QMetaObject::Connection activeObserver_;
};

}  // namespace vm
