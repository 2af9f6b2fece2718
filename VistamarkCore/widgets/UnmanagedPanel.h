#pragma once
// A frameless window above every normal window and outside the window manager: the manager's
// frames would take the clicks, and an unmanaged window is on every workspace and in no taskbar
// or pager. Because the manager does not manage it, nobody hands it the keyboard either: it asks
// for it itself (takeKeyboard). Without a compositor a translucent window shows black where it
// leaves pixels transparent, so callers pass `translucent` only when one runs.
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>

namespace vm {

class UnmanagedPanel : public QWidget {
  Q_OBJECT

 public:
  explicit UnmanagedPanel(bool translucent, QWidget* parent = nullptr);

  // Where a rectangle in global points lies in Qt's window coordinates: global points start at
  // the primary screen's top-left corner, Qt's at the root window's.
  static QRect qtGeometryOf(const QRectF& globalFrame);

  // Raises the window, makes it the window server's input focus and `focusWidget` (one of its
  // own widgets, or itself) Qt's focus widget; once the window is on the screen when it is not yet.
  void takeKeyboard(QWidget* focusWidget);

 protected:
  bool event(QEvent* event) override;

 private:
  QPointer<QWidget> pendingFocus_;
  bool keyboardPending_ = false;
};

}  // namespace vm
