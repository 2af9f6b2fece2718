/*
 * Shows a small note editor for one region, filled with its present label, and hands the text to a
 * callback. The editor's key presses pass through this popover's event filter first, which
 * separates saving from breaking a line.
 */
#include "annotate/MarkerPopover.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

#include "core/MarkupFonts.h"

namespace vm {

MarkerPopover::MarkerPopover(const Marker& marker, std::function<void(const QString&)> onSubmit,
                             QWidget* canvas)
    : InlinePopover(canvas, QSize(kWidth, kHeight)), onSubmit_(std::move(onSubmit)) {
  hint_ = new QLabel(QStringLiteral("Add a note  ·  Enter to save"), this);
  // Both parts are placed up from the lower edge: the field's top is 50 above it and the hint ends
  // at 52, a gap of 2.
  hint_->setGeometry(10, kHeight - 52 - 14, 268, 14);
  hint_->setFont(MarkupFonts::font(11, QFont::Medium));
  hint_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140); background: transparent;"));

  textView_ = new QPlainTextEdit(this);
  textView_->setGeometry(6, kHeight - 6 - 44, 268, 44);
  textView_->setFont(MarkupFonts::font(14, QFont::Normal));
  textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Tab leaves the field instead of putting a tab character into the note.
  textView_->setTabChangesFocus(true);
  textView_->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { color: white; background: rgb(46,46,46); padding: 1px 2px;"
      " border: 1px solid rgba(89,89,89,153); border-radius: 8px; }"));
  textView_->setPlainText(marker.label);
  // The editor has the keyboard focus and would take Return as a new line, so its keys are caught
  // here first.
  textView_->installEventFilter(this);
}

QString MarkerPopover::text() const { return textView_->toPlainText(); }

QWidget* MarkerPopover::editor() const { return textView_; }

// With the old note selected, typing replaces it at once.
void MarkerPopover::didShow() { textView_->selectAll(); }

// However it closes, what stands in the field is saved.
void MarkerPopover::commit() {
  if (onSubmit_) onSubmit_(text());
}

bool MarkerPopover::eventFilter(QObject* watched, QEvent* event) {
  if (watched == textView_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Return is the main key, Enter the one on the keypad.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::ShiftModifier) {
        // A plain line break (a new block), so the saved note holds '\n'.
        textView_->textCursor().insertText(QStringLiteral("\n"));
        return true;
      }
      if (onSubmit_) onSubmit_(text());
      close();
      // True ends the event here; otherwise the editor would still insert a line break.
      return true;
    }
  }
  return InlinePopover::eventFilter(watched, event);
}

}  // namespace vm
