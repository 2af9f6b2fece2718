/*
 * Shows a small popup with one text field near a point of an anchor widget and hands the typed
 * text to a callback. Hiding is the common end: pressing Enter closes the popup, and hideEvent()
 * then submits the field's text and calls onClose.
 */
#include "annotate/AnnotationTextPopover.h"
#include "annotate/PopoverBackground.h"

#include <QHideEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "core/MarkupFonts.h"

namespace vm {

namespace {
constexpr int kArrowGap = 8;
}

AnnotationTextPopover::AnnotationTextPopover(const QString& text,
                                             std::function<void(const QString&)> onSubmit,
                                             QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      onSubmit_(std::move(onSubmit)) {
  preparePopoverWindow(*this, QSize(kWidth, kHeight));
  field_ = new QLineEdit(text, this);
  field_->setGeometry(10, kHeight - 6 - 20, 210, 20);
  field_->setFrame(false);
  field_->setFont(MarkupFonts::font(14, QFont::Normal));
  field_->setPlaceholderText(QStringLiteral("Type text · Enter to place"));
  field_->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; }"));
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    if (onSubmit_) onSubmit_(field_->text());
    close();
  });
}

void AnnotationTextPopover::showRelativeTo(QWidget* anchor, QPointF point) {
  QPoint global = anchor->mapToGlobal(point.toPoint());
  QRect area = anchor->window()->geometry();
  // The inner max keeps the upper bound from falling below the lower one in a window narrower than
  // the popup, which std::clamp does not allow.
  int x = std::clamp(global.x() - kWidth / 2, area.left(), std::max(area.left(), area.right() - kWidth));
  int y = global.y() + kArrowGap;
  // Flips above the point when the popup would pass the window's bottom edge.
  if (y + kHeight > area.bottom()) y = global.y() - kArrowGap - kHeight;
  move(x, y);
  show();
  activateWindow();
  field_->setFocus(Qt::PopupFocusReason);
  // Leaves existing text unselected with the cursor behind it, so typing extends the text instead
  // of replacing it.
  field_->deselect();
  field_->end(false);
}

void AnnotationTextPopover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Later hide events do nothing, so onClose runs at most once.
  if (closed_) return;
  closed_ = true;
  if (onSubmit_) onSubmit_(field_->text());
  if (onClose) onClose();
}

void AnnotationTextPopover::paintEvent(QPaintEvent*) {
  paintPopoverBackground(*this);
}

}  // namespace vm
