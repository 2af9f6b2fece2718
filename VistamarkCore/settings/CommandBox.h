#pragma once
// A shell command shown whole, for a person to read, select and copy: it wraps (between words
// where it can, else anywhere) onto as many lines as it needs and is never shortened, so what a
// person selects, copies or pastes with the middle button is always the real command.
#include <QTextEdit>

namespace vm {

class CommandBox : public QTextEdit {
  Q_OBJECT

 public:
  explicit CommandBox(QWidget* parent = nullptr);
  void setCommand(const QString& command);
  // A field's frame and background of its own, for places that draw no box around it.
  void setBoxed();
  QString command() const { return toPlainText(); }
  // Lines the command takes at the current width.
  int lineCount() const;

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitHeight();
};

}  // namespace vm
