#include "widgets/DialogLevel.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vm {

namespace {

// Raises the dialog once it is on the screen: a window manager that keeps focus where it is may
// place a new window under the focused one (a panel of ours), level or not.
class RaiseWhenShown : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      QPointer<QWidget> dialog = qobject_cast<QWidget*>(watched);
      QTimer::singleShot(0, this, [dialog] {
        if (!dialog || !dialog->isVisible()) return;
        dialog->raise();
        dialog->activateWindow();
      });
    }
    return false;
  }
};

}  // namespace

void DialogLevel::aboveFloatingPanels(QWidget& dialog) {
  // Mapped after the panels and at their level, the window manager puts it above them.
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  dialog.installEventFilter(new RaiseWhenShown(&dialog));
}

}  // namespace vm
