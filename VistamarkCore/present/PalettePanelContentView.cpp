/*
 * Turns key presses on the toolbar into calls on the controller, paints the toolbar's background
 * and lets a drag on it move the window. Key handling has two steps: a static lookup maps key and
 * modifiers to an action, and the event handler carries it out. Press and move share one offset,
 * so a press must come before a drag.
 */
#include "present/PalettePanelContentView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "present/PresentDrawController.h"

namespace vm {

PalettePanelContentView::PalettePanelContentView(PresentDrawController& controller,
                                                 QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setFocusPolicy(Qt::StrongFocus);
}

std::optional<PalettePanelContentView::KeyAction> PalettePanelContentView::actionForKey(
    int key, Qt::KeyboardModifiers modifiers) {
  // Control is tested first, so Ctrl+Return or Ctrl+Delete does nothing here, while Ctrl+Shift+S
  // still saves.
  if (modifiers & Qt::ControlModifier) {
    if (key == Qt::Key_S) return KeyAction::save;
    return std::nullopt;
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return KeyAction::save;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return KeyAction::removeMark;
    case Qt::Key_Escape: return KeyAction::exit;
    default: return std::nullopt;
  }
}

void PalettePanelContentView::keyPressEvent(QKeyEvent* event) {
  const auto action = actionForKey(event->key(), event->modifiers());
  if (!action) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (*action) {
    case KeyAction::save: controller_.saveSnapshot(); break;
    case KeyAction::removeMark: controller_.removeSelectedOrLast(); break;
    case KeyAction::exit: controller_.exit(); break;
  }
}

void PalettePanelContentView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Rounded only where a compositor shows the transparent corners.
  const bool translucent = window()->testAttribute(Qt::WA_TranslucentBackground);
  const double radius = translucent ? 14 : 0;
  QPainterPath shape;
  // The 0.5 wide pen reaches 0.25 to each side of the path, so this inset keeps the whole outline
  // inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
  painter.fillPath(shape, QColor::fromRgbF(0.12f, 0.12f, 0.12f, translucent ? 0.95f : 1.0f));
  painter.setPen(QPen(QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.5f), 0.5));
  painter.drawPath(shape);
}

void PalettePanelContentView::mousePressEvent(QMouseEvent* event) {
  // With the window at (500, 300), a press at (510, 310) stores (10, 10); moving the pointer to
  // (530, 320) then puts the window at (520, 310).
  if (event->button() == Qt::LeftButton)
    dragOffset_ = event->globalPosition().toPoint() - window()->pos();
}

void PalettePanelContentView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) window()->move(event->globalPosition().toPoint() - dragOffset_);
}

}  // namespace vm
