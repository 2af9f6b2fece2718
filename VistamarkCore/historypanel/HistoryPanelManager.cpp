/*
 * Builds the History panel on the first show() and afterwards only shows, raises or hides that
 * same widget. The folder opener and the session loader are stored here and copied into the view,
 * so they can be set before or after the panel exists.
 */
#include "historypanel/HistoryPanelManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "historypanel/HistoryView.h"

namespace vm {

void HistoryPanelManager::toggle() {
  if (window_ && window_->isVisible()) {
    window_->hide();
    return;
  }
  show();
}

void HistoryPanelManager::show() {
  // A QPointer reads as null once its widget is destroyed, in which case a new panel is built
  // below.
  if (window_) {
    window_->show();
    window_->raise();
    window_->activateWindow();
    return;
  }
  // A utility window above normal windows that stays when another application comes to the
  // front; no minimise or maximise controls, fixed size.
  auto* panel = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  panel->setWindowTitle(QStringLiteral("Glimmerpad History"));
  panel->setAttribute(Qt::WA_DeleteOnClose, false);
  panel->setFixedSize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(10, 10, 10, 10);
  view_ = new HistoryView(storage_, sendTargets_, panel);
  // Hiding goes to the window itself: the view needs nothing of the manager.
  view_->hidePanel = [window = QPointer<QWidget>(panel)] {
    // The captured QPointer makes a call that comes after the panel is destroyed do nothing.
    if (window) window->hide();
  };
  view_->openFolder = folderOpener_;
  view_->presentSessions = presentSessions_;
  layout->addWidget(view_);
  panel->setPalette(view_->palette());
  panel->setAutoFillBackground(true);

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Half of 400 by 700 is (200, 350), so subtracting it from the centre gives the top-left
    // corner. With no primary screen the panel keeps its default position.
    panel->move(area.center() - QPoint(kWidth / 2, kHeight / 2));
  }
  panel->show();
  panel->raise();
  panel->activateWindow();
  window_ = panel;
}

void HistoryPanelManager::setFolderOpener(FolderOpener opener) {
  folderOpener_ = std::move(opener);
  // An existing view holds its own copy and has to be given the new one; a view built later takes
  // it in show().
  if (view_) view_->openFolder = folderOpener_;
}

void HistoryPanelManager::setPresentSessionLoader(std::shared_ptr<PresentSessionLoader> loader) {
  presentSessions_ = std::move(loader);
  if (view_) view_->presentSessions = presentSessions_;
}

void HistoryPanelManager::hide() {
  if (window_) window_->hide();
}

}  // namespace vm
