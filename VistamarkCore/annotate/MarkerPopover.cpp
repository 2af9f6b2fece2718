#include "annotate/MarkerPopover.h"
#include "annotate/PopoverBackground.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>

#include <algorithm>

#include "core/MarkupFonts.h"

namespace vm {

namespace {
constexpr int kArrowGap = 8;  // room between the point and the popover's top edge
}

MarkerPopover::MarkerPopover(const Marker& marker, std::function<void(const QString&)> onSubmit,
                             QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      onSubmit_(std::move(onSubmit)) {
  preparePopoverWindow(*this, QSize(kWidth, kHeight));

  hint_ = new QLabel(QStringLiteral("Add a note  ·  Enter to save"), this);
  hint_->setGeometry(10, kHeight - 52 - 14, 268, 14);
  hint_->setFont(MarkupFonts::font(11, QFont::Medium));
  hint_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140); background: transparent;"));

  textView_ = new QPlainTextEdit(this);
  textView_->setGeometry(6, kHeight - 6 - 44, 268, 44);
  textView_->setFont(MarkupFonts::font(14, QFont::Normal));
  textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  textView_->setTabChangesFocus(true);
  textView_->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { color: white; background: rgb(46,46,46); padding: 1px 2px;"
      " border: 1px solid rgba(89,89,89,153); border-radius: 8px; }"));
  textView_->setPlainText(marker.label);
  textView_->installEventFilter(this);
}

QString MarkerPopover::text() const { return textView_->toPlainText(); }

void MarkerPopover::showRelativeTo(QWidget* anchor, QPointF point) {
  QPoint global = anchor->mapToGlobal(point.toPoint());
  QRect area = anchor->window()->geometry();
  int x = std::clamp(global.x() - kWidth / 2, area.left(), std::max(area.left(), area.right() - kWidth));
  int y = global.y() + kArrowGap;
  if (y + kHeight > area.bottom()) y = global.y() - kArrowGap - kHeight;  // no room below: above
  move(x, y);
  show();
  activateWindow();
  textView_->setFocus(Qt::PopupFocusReason);
  textView_->selectAll();
}

bool MarkerPopover::eventFilter(QObject* watched, QEvent* event) {
  if (watched == textView_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::ShiftModifier) {
        // A plain line break (a new block), so the saved note holds '\n'.
        textView_->textCursor().insertText(QStringLiteral("\n"));
        return true;
      }
      if (onSubmit_) onSubmit_(text());
      close();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MarkerPopover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (closed_) return;
  closed_ = true;
  // However it closes, what stands in the field is saved.
  if (onSubmit_) onSubmit_(text());
  if (onClose) onClose();
}

void MarkerPopover::paintEvent(QPaintEvent*) {
  paintPopoverBackground(*this);
}

}  // namespace vm
