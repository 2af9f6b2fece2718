#include "settings/CommandBox.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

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
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  document()->setDocumentMargin(0);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
}

void CommandBox::setCommand(const QString& command) {
  if (toPlainText() == command) return;
  setPlainText(command);
  fitHeight();
}

int CommandBox::lineCount() const {
  int lines = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    lines += block.layout() ? block.layout()->lineCount() : 0;
  return lines;
}

QSize CommandBox::sizeHint() const {
  return {QTextEdit::sizeHint().width(), int(std::ceil(document()->size().height())) + 2 * frameWidth()};
}

QSize CommandBox::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 12, sizeHint().height()}; }

void CommandBox::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  fitHeight();
}

// As tall as the wrapped command: no line hidden, nothing to scroll.
void CommandBox::fitHeight() {
  document()->setTextWidth(viewport()->width());
  const int height = int(std::ceil(document()->size().height())) + 2 * frameWidth();
  if (height != this->height()) setFixedHeight(height);
  verticalScrollBar()->setValue(0);
}

}  // namespace vm
