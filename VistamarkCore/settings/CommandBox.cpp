/*
 * Wraps a read-only command to the width it is given and reports the height that this takes, so
 * that a layout can show it without scrolling. The size hints go through heightForWidth(), which
 * measures a copy of the document. A new command, a new frame or a new width calls
 * updateGeometry(), which makes the layout ask for those heights again.
 */
#include "settings/CommandBox.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vm {

CommandBox::CommandBox(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  document()->setDocumentMargin(0);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
}

void CommandBox::setCommand(const QString& command) {
  // An unchanged command is left alone, since setting the text again would drop the person's
  // selection.
  if (toPlainText() == command) return;
  setPlainText(command);
  fitHeight();
}

void CommandBox::setBoxed() {
  setStyleSheet(QString());
  setFrameShape(QFrame::StyledPanel);
  viewport()->setAutoFillBackground(true);
  document()->setDocumentMargin(4);
  fitHeight();
}

int CommandBox::lineCount() const {
  int lines = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    lines += block.layout() ? block.layout()->lineCount() : 0;
  return lines;
}

bool CommandBox::hasHeightForWidth() const { return true; }

// The height of the wrapped command at `width`: no line hidden, nothing to scroll.
int CommandBox::heightForWidth(int width) const {
  // Laying out a copy leaves the shown text's own wrapping untouched. With a width of 200 and a
  // frame of 1, the text gets 198; a text height of 30.2 becomes 31, plus 2 for the frame: 33. The
  // lower limit of 1 matters because a text width of -1 would mean no wrapping.
  std::unique_ptr<QTextDocument> measured(document()->clone());
  measured->setDefaultFont(font());
  measured->setTextWidth(std::max(1, width - 2 * frameWidth()));
  return int(std::ceil(measured->size().height())) + 2 * frameWidth();
}

QSize CommandBox::sizeHint() const {
  const int width = this->width() > 0 ? this->width() : QTextEdit::sizeHint().width();
  return {QTextEdit::sizeHint().width(), heightForWidth(width)};
}

QSize CommandBox::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * 12, heightForWidth(width() > 0 ? width() : sizeHint().width())};
}

void CommandBox::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  // The hidden scroll bar can still hold an offset, which would cut off the first line.
  verticalScrollBar()->setValue(0);
  // The wrapped height changes with the width: the layout asks again.
  if (event->oldSize().width() != event->size().width()) updateGeometry();
}

void CommandBox::fitHeight() {
  updateGeometry();
  verticalScrollBar()->setValue(0);
}

}  // namespace vm
