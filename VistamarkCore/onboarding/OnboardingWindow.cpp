#include "onboarding/OnboardingWindow.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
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
  // The whole wizard on the screen, title bar included; on a short screen the pages scroll.
  int height = OnboardingView::kHeight;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) height = std::clamp(screen->availableGeometry().height() - kTitleBarAllowance,
                                  OnboardingView::kMinimumHeight, OnboardingView::kHeight);
  setFixedSize(OnboardingView::kWidth, height);
  if (screen) {
    const QRect area = screen->availableGeometry();
    // The frame's corner: the title bar goes above the content.
    move(area.center().x() - width() / 2, area.top() + std::max(0, (area.height() - height - kTitleBarAllowance) / 2));
  }
  // Escape closes the wizard, as the close button does.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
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
