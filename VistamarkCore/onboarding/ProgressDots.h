#pragma once
// The wizard's progress: one dot per page, the current one larger in the accent colour, the
// earlier ones in a faded accent, the later ones in a faded text colour.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace vm {

class ProgressDots : public QWidget {
 public:
  ProgressDots(int count, QWidget* parent = nullptr);
  // With `animated`, the old dot shrinks and fades while the new one grows, over `durationMs`.
  void setCurrent(int index, bool animated = false, int durationMs = 200);
  int current() const { return current_; }
  bool isAnimating() const { return animation_ && animation_->state() == QAbstractAnimation::Running; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // How far the move from `previous_` to `current_` has got, 0 to 1.
  qreal progress() const;

  int count_;
  int current_ = 0;
  int previous_ = 0;
  QPointer<QVariantAnimation> animation_;
};

}  // namespace vm
