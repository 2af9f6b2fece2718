#pragma once
// The wizard's progress: one dot per page, the current one larger in the accent colour, the
// earlier ones in a faded accent, the later ones in a faded text colour.
#include <QWidget>

namespace vm {

class ProgressDots : public QWidget {
 public:
  ProgressDots(int count, QWidget* parent = nullptr);
  void setCurrent(int index);
  int current() const { return current_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_;
  int current_ = 0;
};

}  // namespace vm
