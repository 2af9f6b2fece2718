#include "onboarding/OnboardingWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "onboarding/OnboardingView.h"

namespace vm {

OnboardingWindow::OnboardingWindow(OnboardingView* view, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      view_(view) {
  setObjectName(QStringLiteral("onboarding-window"));
  setWindowTitle(QStringLiteral("Welcome to Glimmerpad"));
  setAttribute(Qt::WA_QuitOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  setFixedSize(OnboardingView::kWidth, OnboardingView::kHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void OnboardingWindow::bringToFront() {
  show();
  raise();
  activateWindow();
}

void OnboardingWindow::closeQuietly() {
  quiet_ = true;
  close();
}

void OnboardingWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!quiet_) emit closedByPerson();
}

}  // namespace vm
