#include "app/StatusItem.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/MenuBarGlyph.h"
#include "core/Log.h"

namespace vm {
namespace {

// `context` is the top menu: it lives as long as the status item, submenus only until a rebuild.
void addEntries(QMenu* menu, const std::vector<StatusMenuEntry>& entries,
                const std::function<void(const StatusMenuEntry&)>& perform, QObject* context) {
  for (const StatusMenuEntry& entry : entries) {
    switch (entry.kind) {
      case StatusMenuEntry::Kind::separator:
        menu->addSeparator();
        break;
      case StatusMenuEntry::Kind::submenu: {
        QMenu* submenu = menu->addMenu(entry.title);
        addEntries(submenu, entry.children, perform, context);
        break;
      }
      case StatusMenuEntry::Kind::item: {
        QAction* action = menu->addAction(entry.title);
        action->setEnabled(entry.enabled);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        if (!entry.shortcut.isEmpty()) action->setShortcut(entry.shortcut);
        if (entry.action != StatusMenuAction::none) {
          // Run once the menu has closed and finished with the action: the entry may change
          // what the menu shows, and so rebuild it.
          QObject::connect(action, &QAction::triggered, context, [perform, entry, context] {
            QMetaObject::invokeMethod(
                context, [perform, entry] { perform(entry); }, Qt::QueuedConnection);
          });
        }
        break;
      }
    }
  }
}

}  // namespace

StatusItem::StatusItem(std::function<StatusMenuState()> snapshot,
                       std::function<void(const StatusMenuEntry&)> perform, QObject* parent)
    : QObject(parent),
      snapshot_(std::move(snapshot)),
      perform_(std::move(perform)),
      menu_(std::make_unique<QMenu>()) {
  connect(menu_.get(), &QMenu::aboutToShow, this, &StatusItem::rebuild);
  menu_->installEventFilter(this);
  rebuild();

  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    Log::line(QStringLiteral(
        "glimmerpad: no system tray found; the hotkeys still work and the pin appears when a tray starts"));
  }
  // Shown even without a tray: the icon docks by itself once a tray host starts.
  tray_ = new QSystemTrayIcon(MenuBarGlyph::pin(), this);
  tray_->setContextMenu(menu_.get());
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) popUpMenu();
  });
  tray_->show();
}

StatusItem::~StatusItem() {
  delete tray_;  // before the menu it refers to
  tray_ = nullptr;
}

void StatusItem::setRecording(bool recording) {
  recording_ = recording;
  if (tray_) tray_->setIcon(recording ? MenuBarGlyph::recording() : MenuBarGlyph::pin());
}

void StatusItem::refresh() {
  if (!menu_->isVisible()) rebuild();
}

void StatusItem::popUpMenu() {
  if (!menu_->isVisible()) menu_->popup(QCursor::pos());
}

void StatusItem::setToolTip(const QString& text) {
  if (tray_) tray_->setToolTip(text);
}

bool StatusItem::eventFilter(QObject* watched, QEvent* event) {
  // The menu's own keys, also while one of its submenus (Camera, Mic) holds the keyboard.
  const bool ours = watched == menu_.get() || (watched->parent() == menu_.get() && qobject_cast<QMenu*>(watched));
  if (!ours || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QKeySequence pressed(key->keyCombination());
  for (QAction* action : menu_->actions()) {
    if (action->shortcut().isEmpty() || action->shortcut() != pressed || !action->isEnabled()) continue;
    // As a click on the item would: the menu closes, then the action runs (queued, see addEntries).
    if (auto* submenu = qobject_cast<QMenu*>(watched); submenu != menu_.get()) submenu->hide();
    menu_->hide();
    action->trigger();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void StatusItem::rebuild() {
  // Deleted later: the rebuild may run while an action of the old menu is still being handled.
  for (QAction* action : menu_->actions()) {
    menu_->removeAction(action);
    if (action->parent() == menu_.get()) action->deleteLater();
  }
  for (QMenu* submenu : menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
    submenu->deleteLater();
  }
  addEntries(menu_.get(), StatusMenuModel::build(snapshot_()), perform_, menu_.get());
  for (QMenu* submenu : menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) submenu->installEventFilter(this);
}

}  // namespace vm
