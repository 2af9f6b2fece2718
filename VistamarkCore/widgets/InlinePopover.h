#pragma once
// A small dark panel with a text editor that floats inside a canvas: a child widget of the canvas,
// not a window of its own. A window of its own would have to grab the pointer to learn of a press
// outside it, and on X11 that grab swallows the press. As a child it watches every press in the
// application, closes on one outside itself and lets that press go on to whatever lies under it,
// so the press that ends a note can start the next region or shape. The keyboard stays with the
// canvas's window: focus moves to the editor and back without the X server taking part.
//
// Escape closes it (instead of reaching the canvas), Tab stays inside. However it closes, it
// calls commit() once (subclasses hand their text over there), gives the keyboard back to its host
// and then calls onClose. Deleted on close. Main thread only.
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

namespace vm {

class InlinePopover : public QWidget {
  Q_OBJECT

 public:
  // Room between the point a popover points at and its near edge.
  static constexpr int kArrowGap = 8;

  InlinePopover(QWidget* host, QSize size);
  ~InlinePopover() override;

  // Runs after every close, once.
  std::function<void()> onClose;

  // Opens below `point` of the host (host coordinates), above it where there is no room below,
  // always inside the host; then gives the editor the keyboard.
  void showAt(QPointF point);
  bool isClosed() const { return closed_; }

 protected:
  // The widget that takes the keyboard when the popover opens.
  virtual QWidget* editor() const = 0;
  // Hands the text over; called once, when the popover closes for whatever reason.
  virtual void commit() = 0;
  // After the editor took the keyboard (select the text, move the cursor).
  virtual void didShow() {}

  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  QPointer<QWidget> host_;
  bool closed_ = false;
  bool watching_ = false;
};

}  // namespace vm
