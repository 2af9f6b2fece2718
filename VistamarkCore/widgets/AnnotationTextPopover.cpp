/*
 * Fills the dark popover with a single frameless line field and passes its text to the submit
 * callback; showing, focus and closing are left to InlinePopover.
 */
#include "widgets/AnnotationTextPopover.h"

#include <QLineEdit>

#include "core/MarkupFonts.h"

namespace vm {

AnnotationTextPopover::AnnotationTextPopover(const QString& text,
                                             std::function<void(const QString&)> onSubmit,
                                             QWidget* canvas)
    : InlinePopover(canvas, QSize(kWidth, kHeight)), onSubmit_(std::move(onSubmit)) {
  field_ = new QLineEdit(text, this);
  // Centred in the panel: 32 - 6 - 20 leaves 6 above and below, and 230 - 10 - 210 leaves 10 at
  // the right.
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

QWidget* AnnotationTextPopover::editor() const { return field_; }

void AnnotationTextPopover::didShow() {
  // Cursor at the end with nothing selected, so typing extends existing text.
  field_->deselect();
  field_->end(false);
}

void AnnotationTextPopover::commit() {
  if (onSubmit_) onSubmit_(field_->text());
}

}  // namespace vm
