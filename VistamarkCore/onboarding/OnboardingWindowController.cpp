#include "onboarding/OnboardingWindowController.h"

#include <QApplication>
#include <QGuiApplication>

#include "core/StorageManager.h"
#include "onboarding/OnboardingView.h"
#include "widgets/UnmanagedPanel.h"

namespace vm {

namespace {

// Whether a mode the person opened covers the screen (the annotate overlay, present-and-draw, the
// recording's picker): its panels hold the keyboard, and the wizard does not take it from under
// them. Notices and the recording's pill stay in front of everything and cover nothing.
bool aModeCoversTheScreen() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* panel = qobject_cast<UnmanagedPanel*>(widget);
    if (panel && panel->isVisible() && panel->layer() != UnmanagedPanel::Layer::front) return true;
  }
  return false;
}

}  // namespace

OnboardingWindowController::OnboardingWindowController(std::function<OnboardingDependencies()> dependencies)
    : dependencies_(std::move(dependencies)) {}

OnboardingWindowController::~OnboardingWindowController() {
  QObject::disconnect(activeObserver_);
  delete window_.data();
}

void OnboardingWindowController::show() {
  if (window_) {
    window_->bringToFront();
    return;
  }
  OnboardingDependencies deps = dependencies_();
  storage_ = deps.storage;
  QPointer<OnboardingWindowController> self(this);
  auto* view = new OnboardingView(std::move(deps), [self] {
    if (self) self->finish();
  });
  window_ = new OnboardingWindow(view);
  connect(window_, &OnboardingWindow::closedByPerson, this, &OnboardingWindowController::finish);
  QObject::disconnect(activeObserver_);
  activeObserver_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                            [this](Qt::ApplicationState state) {
                              if (state == Qt::ApplicationActive) applicationBecameActive();
                            });
  window_->bringToFront();
}

void OnboardingWindowController::applicationBecameActive() {
  if (!window_) return;
  // The application became active because such a mode took the keyboard: it keeps it.
  if (!aModeCoversTheScreen()) window_->bringToFront();
  // A grant made meanwhile (a window manager started, a camera plugged in) shows now.
  window_->view()->refreshPermissions();
}

void OnboardingWindowController::finish() {
  if (storage_) storage_->setHasOnboarded(true);
  QObject::disconnect(activeObserver_);
  activeObserver_ = {};
  if (OnboardingWindow* window = window_) {
    window_ = nullptr;
    // Its own button may have called us: the window goes once that press is done.
    window->closeQuietly();
    window->deleteLater();
  }
}

}  // namespace vm
