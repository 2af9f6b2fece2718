/*
 * Watches the whole application's events and turns a plain Ctrl+Q in a framed window or dialog
 * into a call of terminate_.
 */
#include "app/MainMenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vm {

MainMenu::MainMenu(std::function<void()> terminate, QObject* parent)
    : QObject(parent), terminate_(std::move(terminate)) {
  qApp->installEventFilter(this);
}

MainMenu::~MainMenu() {
  // qApp is null if the application object went first.
  if (qApp) qApp->removeEventFilter(this);
}

bool MainMenu::isRegularWindow(const QWidget* window) {
  if (!window) return false;
  const Qt::WindowType type = window->windowType();
  if (type != Qt::Window && type != Qt::Dialog) return false;
  return !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // The modifiers must match exactly, so Ctrl+Shift+Q passes through.
  if (key->key() != Qt::Key_Q || key->modifiers() != Qt::ControlModifier) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !isRegularWindow(widget->window())) return false;
  // Qt sends this ahead of the key press; accepting it makes Qt deliver Ctrl+Q as a KeyPress,
  // which then terminates.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();  // ours, ahead of any shortcut of the window
    return true;
  }
  terminate_();
  return true;
}

}  // namespace vm
